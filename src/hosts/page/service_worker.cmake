# Writes SITE/sw.js from TEMPLATE with @VERSION@ replaced by a digest of the site's files and
# @DIGESTS@ by the name and SHA-256 of each file that the worker keeps, as a JavaScript object's
# entries. The favicon (icon.svg) is not kept: the browser fetches it by itself, as the page
# loads, and keeps it in a store of its own, and a copy of the worker's would be a second fetch.
set(files index.html page.js run_link.js tangleburr.js tangleburr.wasm manifest.webmanifest
    icon.svg icon-256.png)
set(digests "")
set(DIGESTS "")
foreach(file ${files})
  file(SHA256 ${SITE}/${file} digest)
  string(APPEND digests "${digest}")
  if(file STREQUAL "icon.svg")
    continue()
  endif()
  if(DIGESTS)
    string(APPEND DIGESTS ", ")
  endif()
  string(APPEND DIGESTS "'${file}': '${digest}'")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING "${version}" 0 16 VERSION)
configure_file(${TEMPLATE} ${SITE}/sw.js @ONLY)
