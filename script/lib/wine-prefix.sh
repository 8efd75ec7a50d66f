# Sourced by the scripts that run Windows programs under wine64.
#
# prepare_wine_prefix PREFIX: creates the prefix and maps the faces the
# installer's layouts name ("微软雅黑", "Microsoft YaHei", "宋体", "SimSun") to
# the CJK font from Debian (fonts-wqy-microhei), so Chinese text renders and
# measures the same way in every run, and turns off Wine's crash dialog. Wine
# reads these settings when a program starts, so this runs before the
# programs under test.
prepare_wine_prefix() {
  local prefix="$1" reg
  reg=$(mktemp --suffix=.reg)
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]\r\n'
    for face in "微软雅黑" "Microsoft YaHei" "宋体" "SimSun"; do
      printf '"%s"="WenQuanYi Micro Hei"\r\n' "$face"
    done
    # A program that crashes on purpose ends at once, also when a display
    # is there to show Wine's crash dialog (which would wait for a click).
    printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\r\n'
    printf '"ShowCrashDialog"=dword:00000000\r\n'
  } | iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } >"$reg"
  WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
    /usr/lib/wine/wine64 regedit /S "$(WINEPREFIX="$prefix" /usr/lib/wine/wine64 winepath -w "$reg" 2>/dev/null)" \
    >/dev/null 2>&1
  local rc=$?
  rm -f "$reg"
  return $rc
}
