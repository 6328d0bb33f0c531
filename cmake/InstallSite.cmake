# SPDX-License-Identifier: MIT
# Install step: the site ovelo.cnf where the installed programs look for it (the rule of
# platform/runtime/tree.h, decided from the prefix given at install time). In: ovelo_site_cnf.
string(REGEX REPLACE "(.)/+$" "\\1" ovelo_prefix "${CMAKE_INSTALL_PREFIX}")
if(ovelo_prefix STREQUAL "/usr" OR ovelo_prefix STREQUAL "/")
  set(ovelo_site_dir /etc/ovelo)
else()
  set(ovelo_site_dir "${ovelo_prefix}/etc/ovelo")
endif()
file(INSTALL DESTINATION "${ovelo_site_dir}" TYPE FILE FILES "${ovelo_site_cnf}")
