# The release this build is packaged for. Each release gets a package built on it, against its
# own libraries: the package's revision names the release (1~deb12, 1~deb13, 1~ubuntu24.04), so
# that the files differ and a newer release's package sorts after an older one's.
#   WORDLARK_DEBIAN_REVISION   the package's revision, "1~deb13"
#   WORDLARK_DEBIAN_VERSION    the whole version, "0.1.0-1~deb13"
#   WORDLARK_DEBIAN_CODENAME   the release's code name for the changelog, "trixie"
set(_release_suffix "")
set(WORDLARK_DEBIAN_CODENAME unstable)
if(EXISTS /etc/os-release)
  file(STRINGS /etc/os-release _os_id REGEX "^ID=")
  file(STRINGS /etc/os-release _os_version REGEX "^VERSION_ID=")
  file(STRINGS /etc/os-release _os_codename REGEX "^VERSION_CODENAME=")
  string(REGEX REPLACE "^ID=\"?([^\"]*)\"?$" "\\1" _os_id "${_os_id}")
  string(REGEX REPLACE "^VERSION_ID=\"?([^\"]*)\"?$" "\\1" _os_version "${_os_version}")
  string(REGEX REPLACE "^VERSION_CODENAME=\"?([^\"]*)\"?$" "\\1" _os_codename "${_os_codename}")
  if(_os_id STREQUAL "debian" AND _os_version)
    set(_release_suffix "~deb${_os_version}")
  elseif(_os_id AND _os_version)
    set(_release_suffix "~${_os_id}${_os_version}")
  endif()
  if(_os_codename)
    set(WORDLARK_DEBIAN_CODENAME "${_os_codename}")
  endif()
endif()
set(WORDLARK_DEBIAN_REVISION "1${_release_suffix}")
set(WORDLARK_DEBIAN_VERSION "${PROJECT_VERSION}-${WORDLARK_DEBIAN_REVISION}")
