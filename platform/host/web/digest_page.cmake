# Writes the SHA-256 of the page's program to DIGEST, as hex.
file(SHA256 ${PROGRAM} digest)
file(WRITE ${DIGEST} "${digest}\n")
