# Writes the page's service worker: web/sw.js with the list of the page's
# files and a name for its cache drawn from their content.
#   cmake -DSITE=DIR -DTEMPLATE=web/sw.js -DFILES="a;b;..." -P web/sw.cmake
set(content "")
set(list "")
foreach(f IN LISTS FILES)
  file(SHA256 ${SITE}/${f} hash)
  string(APPEND content "${f} ${hash}\n")
  string(APPEND list "'${f}', ")
endforeach()
string(SHA256 digest "${content}")
string(SUBSTRING ${digest} 0 16 ZV_CONTENT)
string(REGEX REPLACE ", $" "" ZV_FILES "${list}")
configure_file(${TEMPLATE} ${SITE}/sw.js @ONLY)
