# SPDX-License-Identifier: MIT
# Writes the tree's texmf.cnf. Used at configure time for the build tree and at install time.
# In: OVELO_ROOT (the tree as its users see it), OVELO_TEXMF_CNF (the file to write) and
# OVELO_PER_USER_FONTS (true when the tree's users cannot write its font directories: then a
# directory under each user's cache comes first, which is where quillet copies new fonts).
if(OVELO_PER_USER_FONTS)
  set(OVELO_USER_PK "~/.cache/ovelo/fonts/pk//;")
  set(OVELO_USER_TFM "~/.cache/ovelo/fonts/tfm//;")
else()
  set(OVELO_USER_PK "")
  set(OVELO_USER_TFM "")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/../cfg/texmf.cnf.in ${OVELO_TEXMF_CNF} @ONLY)
