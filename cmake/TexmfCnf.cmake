# SPDX-License-Identifier: MIT
# Writes a tree's texmf.cnf (at configure time, for the build tree and for installing).
# In: OVELO_ROOT (the build tree; empty for an installed tree, whose users cannot write it, so
# that each user's font directory comes first) and OVELO_TEXMF_CNF (the file to write).
if(OVELO_ROOT)
  set(OVELO_PK_DIR "${OVELO_ROOT}/fonts/pk//")
  set(OVELO_TFM_DIR "${OVELO_ROOT}/fonts/tfm//")
else()
  set(OVELO_PK_DIR "$OVELO_FONT_DIR/pk//")
  set(OVELO_TFM_DIR "$OVELO_FONT_DIR/tfm//")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/../cfg/texmf.cnf.in ${OVELO_TEXMF_CNF} @ONLY)
