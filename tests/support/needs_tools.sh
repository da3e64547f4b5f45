# Sourced by the scripts that drive real windows: needs_tools TOOL... ends the script
# with 77 (CTest's "skipped") when one of the tools is not installed.
needs_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIPPED: $tool is not installed"
      exit 77
    fi
  done
}
