# Makes the certificates of the loopback TLS servers that tests start, into the
# folder given (the build tree; certificates are never committed):
#   good.crt / good.key            localhost and 127.0.0.1, trusted by the tests
#   wrongname.crt / wrongname.key  elsewhere.invalid only, trusted by the tests
#   untrusted.crt / untrusted.key  localhost and 127.0.0.1, trusted by nobody
#   cnonly.crt / cnonly.key        common name 127.0.0.1, but its alternative
#                                  names only elsewhere.invalid; trusted
#   trusted.pem                    what the tests trust: good.crt, wrongname.crt
#                                  and cnonly.crt
# Certificates still valid for a day are kept.
set -eu
dir="$1"
mkdir -p "$dir"
make_certificate() {
    name="$1"
    common="$2"
    names="$3"
    if [ -f "$dir/$name.key" ] && openssl x509 -checkend 86400 -noout -in "$dir/$name.crt" >/dev/null 2>&1; then
        return
    fi
    tmp="$(mktemp -d "$dir/.new-XXXXXX")"
    openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 30 \
        -keyout "$tmp/$name.key" -out "$tmp/$name.crt" \
        -subj "/CN=$common" -addext "subjectAltName=$names" 2>/dev/null
    mv "$tmp/$name.key" "$dir/$name.key"
    mv "$tmp/$name.crt" "$dir/$name.crt"
    rmdir "$tmp"
}
make_certificate good localhost "DNS:localhost,IP:127.0.0.1"
make_certificate untrusted localhost "DNS:localhost,IP:127.0.0.1"
make_certificate wrongname elsewhere.invalid "DNS:elsewhere.invalid"
make_certificate cnonly 127.0.0.1 "DNS:elsewhere.invalid"
cat "$dir/good.crt" "$dir/wrongname.crt" "$dir/cnonly.crt" > "$dir/trusted.pem.new"
mv "$dir/trusted.pem.new" "$dir/trusted.pem"
