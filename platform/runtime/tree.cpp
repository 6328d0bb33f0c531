// SPDX-License-Identifier: MIT
#include "platform/runtime/tree.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace runtime {

namespace {

// The root "/" already ends in a slash, so it is special-cased: "/" and "cfg" give "/cfg", not
// "//cfg".
std::string join(const std::string& root, const char* leaf) {
    return root == "/" ? std::string("/") + leaf : root + "/" + leaf;
}

} // namespace

std::string own_tree_root() {
    char exe[PATH_MAX];
    // readlink writes no terminating null, so the string below is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return {};
    std::string path(exe, static_cast<std::size_t>(n));
    // Drops the file name, then its directory: "/usr/bin/x" becomes "/usr/bin", then "/usr".
    // "/bin/x" ends up empty, which the return turns into "/".
    for (int i = 0; i < 2; ++i) {
        const std::size_t cut = path.rfind('/');
        if (cut == std::string::npos) return {};
        path.resize(cut);
    }
    return path.empty() ? "/" : path;
}

TreeLayout tree_layout(const std::string& root) {
    TreeLayout tree;
    tree.root = root;
    struct stat st;
    const std::string data = join(root, "share/ovelo");
    tree.installed = stat((data + "/texmf.cnf").c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (!tree.installed) {
        // Equal directories are what texmfcnf_for tests to list "<root>/cfg" once instead of
        // twice.
        tree.data_dir = tree.site_dir = join(root, "cfg");
        return tree;
    }
    tree.data_dir = data;
    // As GNU install directories have it: /usr keeps its configuration in /etc.
    tree.site_dir = root == "/usr" || root == "/" ? "/etc/ovelo" : root + "/etc/ovelo";
    return tree;
}

std::string texmfcnf_for(const TreeLayout& tree) {
    if (tree.site_dir == tree.data_dir) return tree.data_dir + ":";
    return tree.site_dir + ":" + tree.data_dir + ":";
}

} // namespace runtime
