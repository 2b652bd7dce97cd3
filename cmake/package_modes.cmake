# Run by CPack after it has made the package (CPACK_POST_BUILD_SCRIPTS): the members of the .deb's ar
# archive (debian-binary, control.tar.gz, data.tar.gz) carry the modes their files got from the umask
# CPack ran with; they are set to 0644, as dpkg-deb writes them, so the umask does not show in the
# package. The headers are fixed-width ASCII, rewritten in place by perl (perl-base is essential in
# Debian).
set(texscene_set_modes [=[
  open(my $f, "+<:raw", $ARGV[0]) or die "$ARGV[0]: $!\n";
  my $magic;
  (read($f, $magic, 8) == 8 and $magic eq "!<arch>\n") or die "$ARGV[0]: not an ar archive\n";
  my $at = 8;
  while (read($f, my $header, 60) == 60) {
    substr($header, 58, 2) eq "`\n" or die "$ARGV[0]: no member header at byte $at\n";
    my $size = substr($header, 48, 10) + 0;
    seek($f, $at + 40, 0) and print $f "100644  " or die "$ARGV[0]: $!\n";
    $at += 60 + $size + $size % 2;
    seek($f, $at, 0);
  }
  close($f) or die "$ARGV[0]: $!\n";
]=])
foreach(texscene_package ${CPACK_PACKAGE_FILES})
  if(texscene_package MATCHES "\\.deb$")
    execute_process(COMMAND perl -e "${texscene_set_modes}" "${texscene_package}" RESULT_VARIABLE texscene_result)
    if(NOT texscene_result EQUAL 0)
      message(FATAL_ERROR "Could not set the member modes of ${texscene_package}")
    endif()
  endif()
endforeach()
