# Writes the small folder the Windows build packs as its asset-table fixture:
#   cmake -DFOLDER=<folder> -P asset-fixture.cmake
# Names outside ASCII (the keys are UTF-8 whatever Windows' own encoding), an empty file, and a
# text several hundred KiB long, so its zlib stream spans many deflate blocks and windows.
file(REMOVE_RECURSE ${FOLDER})
file(WRITE ${FOLDER}/index.html "<!doctype html><title>fixture</title>\n")
file(WRITE "${FOLDER}/ar/مصاريف.html" "<p dir=\"rtl\">مصاريف اليوم</p>\n")
file(WRITE "${FOLDER}/café menu.txt" "crème brûlée 4.50 €\n")
file(WRITE ${FOLDER}/empty.txt "")
set(rows "")
foreach(i RANGE 1 9000)
  string(APPEND rows "row ${i}: ${i} coffee ${i}${i} lunch\n")
endforeach()
file(WRITE ${FOLDER}/assets/big.txt "${rows}")
