// SPDX-License-Identifier: MIT
// Where the programs' own files are: the tree a program runs from.
//
// Every program sits in <root>/bin. Two layouts share that rule:
// - a checkout's build tree (build/tree): texmf.cnf and the site ovelo.cnf in <root>/cfg, the
//   tree's own fonts in <root>/fonts;
// - an installed tree (`cmake --install --prefix <root>`, the Debian package with /usr):
//   texmf.cnf in <root>/share/ovelo, the site ovelo.cnf in /etc/ovelo for the root /usr and in
//   <root>/etc/ovelo for any other; generated fonts go to each user's cache (dirs.h).
// An installed tree is recognised by its <root>/share/ovelo/texmf.cnf; anything else is read as
// a build tree. Nothing here creates or changes files.
#pragma once

#include <string>

namespace runtime {

struct TreeLayout {
    std::string root;     // without a trailing slash ("/" for the root itself)
    std::string data_dir; // the tree's texmf.cnf
    std::string site_dir; // the site ovelo.cnf
    bool installed = false;
};

// <root> of the running program (/proc/self/exe cut at its last slash twice); "" when the
// link cannot be read.
std::string own_tree_root();

// The layout of the tree at `root` (looks at the file system once).
TreeLayout tree_layout(const std::string& root);

// TEXMFCNF for the tree: the site and data directories, then an empty element, which kpathsea
// reads as the system's own configuration.
std::string texmfcnf_for(const TreeLayout& tree);

} // namespace runtime
