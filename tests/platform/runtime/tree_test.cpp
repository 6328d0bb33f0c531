// SPDX-License-Identifier: MIT
#include "platform/runtime/tree.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/platform/runtime/support.h"

namespace {

using runtime_test::fresh_dir;

// Checks how a root directory is told to be a build tree or an installed one, and how the running
// program finds its own root. The first test lays both shapes out on disk and compares the layouts
// with a table. The second works out the expected root from /proc/self/exe, so it needs Linux.
TEST(Tree, BuildTreeAndInstalledTreeFindTheirConfiguration) {
    const std::string build = fresh_dir("tree_build");
    mkdir((build + "/cfg").c_str(), 0755);
    std::ofstream(build + "/cfg/texmf.cnf") << "% build tree\n";
    // The help page's directory alone does not make a tree an installed one.
    mkdir((build + "/share").c_str(), 0755);
    mkdir((build + "/share/ovelo").c_str(), 0755);

    // No etc/ovelo is made here, yet the table expects it as site_dir: the layout names it without
    // requiring it.
    const std::string installed = fresh_dir("tree_installed");
    mkdir((installed + "/share").c_str(), 0755);
    mkdir((installed + "/share/ovelo").c_str(), 0755);
    std::ofstream(installed + "/share/ovelo/texmf.cnf") << "% installed\n";

    struct Case {
        std::string root;
        bool installed;
        // The search path lists site before data, names the directory once where both are the
        // same, and ends in a colon.
        std::string data, site, texmfcnf;
    } const cases[] = {
        {build, false, build + "/cfg", build + "/cfg", build + "/cfg:"},
        {installed, true, installed + "/share/ovelo", installed + "/etc/ovelo",
         installed + "/etc/ovelo:" + installed + "/share/ovelo:"},
        // Nothing there: read as a build tree, so messages name <root>/cfg.
        {build + "/missing", false, build + "/missing/cfg", build + "/missing/cfg",
         build + "/missing/cfg:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        runtime::TreeLayout t = runtime::tree_layout(c.root);
        EXPECT_EQ(t.root, c.root);
        EXPECT_EQ(t.installed, c.installed);
        EXPECT_EQ(t.data_dir, c.data);
        EXPECT_EQ(t.site_dir, c.site);
        EXPECT_EQ(runtime::texmfcnf_for(t), c.texmfcnf);
    }
}

TEST(Tree, OwnRootIsTwoLevelsAboveTheProgram) {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    std::string path(exe, static_cast<std::size_t>(n));
    // Each cut drops one component: /a/bin/test becomes /a/bin, then /a.
    path.resize(path.rfind('/'));
    path.resize(path.rfind('/'));
    EXPECT_EQ(runtime::own_tree_root(), path);
}

} // namespace
