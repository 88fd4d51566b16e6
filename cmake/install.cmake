# What `cmake --install build --prefix P` puts where:
#   P/bin/snt                       the program
#   P/libexec/snt/SNTLIST.COM       the report viewer, and SNT.EXE, a link to the program: the
#   P/libexec/snt/SNT.EXE           program finds them from its own place and links them into
#                                   its home (drive Y:) at every start
#   P/share/man/man1/snt.1          the manual page
#   P/share/doc/zuzorezud/          README.md and LICENSE
#   P/lib/systemd/user/             the systemd user units of contrib/systemd/, if there are
#                                   any (P/share/systemd/user for P = ~/.local)

install(TARGETS snt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${CMAKE_SOURCE_DIR}/tools/sntlist/SNTLIST.COM DESTINATION ${SNT_FILES_DIR})
file(RELATIVE_PATH SNT_PROGRAM_FROM_FILES ${CMAKE_INSTALL_PREFIX}/${SNT_FILES_DIR}
     ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/snt)
install(
  CODE "
  set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${SNT_FILES_DIR}/SNT.EXE\")
  message(STATUS \"Installing: \${link}\")
  file(CREATE_LINK \"${SNT_PROGRAM_FROM_FILES}\" \"\${link}\" SYMBOLIC)")

# The manual page, written by hand; the build only puts the version in.
set(SNT_MAN_PAGE ${CMAKE_BINARY_DIR}/snt.1)
configure_file(${CMAKE_SOURCE_DIR}/doc/snt.1.in ${SNT_MAN_PAGE} @ONLY)
install(FILES ${SNT_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The systemd user units: every file of contrib/systemd/. A file named NAME.in is made into the
# build as systemd/NAME at configure time, @SNT_BINDIR@ replaced by the directory the install puts
# the program in, so that ExecStart= names the installed snt; the install puts that file in
# place. An install to another prefix than the configured one (cmake --install --prefix P) makes
# the unit again for P, beside it in the build, and installs that one.
set(SNT_SYSTEMD_USER_UNIT_DIR "" CACHE STRING
    "Where the systemd user units go, relative to the prefix (default lib/systemd/user, or share/systemd/user for ~/.local)")
file(GLOB SNT_SYSTEMD_UNITS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/contrib/systemd/*)
set(SNT_BINDIR ${CMAKE_INSTALL_FULL_BINDIR})
foreach(unit ${SNT_SYSTEMD_UNITS})
  get_filename_component(name ${unit} NAME)
  if(name MATCHES "\\.in$")
    string(REGEX REPLACE "\\.in$" "" name ${name})
    configure_file(${unit} ${CMAKE_BINARY_DIR}/systemd/${name} @ONLY)
  endif()
endforeach()
if(SNT_SYSTEMD_UNITS)
  install(
    CODE "
    set(unit_dir \"${SNT_SYSTEMD_USER_UNIT_DIR}\")
    if(unit_dir STREQUAL \"\")
      # systemd reads a user's own units from ~/.local/share/systemd/user, the system's from
      # lib/systemd/user below /usr and /usr/local.
      if(\"\${CMAKE_INSTALL_PREFIX}\" STREQUAL \"\$ENV{HOME}/.local\")
        set(unit_dir share/systemd/user)
      else()
        set(unit_dir lib/systemd/user)
      endif()
    endif()
    if(NOT IS_ABSOLUTE \"\${unit_dir}\")
      set(unit_dir \"\${CMAKE_INSTALL_PREFIX}/\${unit_dir}\")
    endif()
    set(SNT_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    foreach(unit ${SNT_SYSTEMD_UNITS})
      get_filename_component(name \"\${unit}\" NAME)
      if(name MATCHES \"\\\\.in$\")
        string(REGEX REPLACE \"\\\\.in$\" \"\" name \"\${name}\")
        set(made \"${CMAKE_BINARY_DIR}/systemd/\${name}\")
        if(NOT SNT_BINDIR STREQUAL \"${SNT_BINDIR}\")
          set(made \"${CMAKE_BINARY_DIR}/systemd/other-prefix/\${name}\")
          configure_file(\"\${unit}\" \"\${made}\" @ONLY)
        endif()
        set(unit \"\${made}\")
      endif()
      file(INSTALL \"\${unit}\" DESTINATION \"\${unit_dir}\")
    endforeach()")
endif()
