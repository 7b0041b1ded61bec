# Writes SITE/sw.js from TEMPLATE with @VERSION@ replaced by a digest of the site's files.
set(files index.html page.js run_link.js tangleburr.js tangleburr.wasm manifest.webmanifest icon.svg
    icon-256.png)
set(digests "")
foreach(file ${files})
  file(SHA256 ${SITE}/${file} digest)
  string(APPEND digests "${digest}")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING "${version}" 0 16 VERSION)
configure_file(${TEMPLATE} ${SITE}/sw.js @ONLY)
