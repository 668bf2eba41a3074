#!/bin/sh
# Configures the project in scratch build folders with TESSORIN_EXTRA_CA_FILE
# naming a missing file, a folder, a file without a certificate and an empty
# file: each configure must stop and name the file and what is wrong with it.
# A real certificate file must configure.
# usage: check-extra-ca.sh <cmake> <generator> <source folder> <a PEM certificate>
set -eu
cmake=$1
generator=$2
source=$3
certificate=$4
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tessorin configure.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Configures with the CA file; the output, white space folded (CMake wraps messages), goes to $scratch/output.
configure() {
    rm -rf "$scratch/build"
    status=0
    "$cmake" -S "$source" -B "$scratch/build" -G "$generator" -DBUILD_TESTING=OFF "-DTESSORIN_EXTRA_CA_FILE=$1" \
        > "$scratch/raw" 2>&1 || status=$?
    tr -s ' \n' '  ' < "$scratch/raw" > "$scratch/output"
    return $status
}

expect_refusal() {
    path=$1
    why=$2
    if configure "$path"; then
        fail "configure accepted TESSORIN_EXTRA_CA_FILE=$path"
    fi
    grep -qF "TESSORIN_EXTRA_CA_FILE names \"$path\", which $why" "$scratch/output" \
        || fail "configure with $path did not say it $why: $(cat "$scratch/raw")"
    [ ! -e "$scratch/build/build.ninja" ] && [ ! -e "$scratch/build/Makefile" ] \
        || fail "configure with $path wrote build files"
}

mkdir -p "$scratch/files"
printf 'not a certificate\n' > "$scratch/files/text.pem"
: > "$scratch/files/empty.pem"
expect_refusal "$scratch/files/missing.pem" "does not exist"
expect_refusal "$scratch/files" "is a folder"
expect_refusal "$scratch/files/text.pem" "holds no certificate"
expect_refusal "$scratch/files/empty.pem" "holds no certificate"

cp "$certificate" "$scratch/files/ca.pem"
configure "$scratch/files/ca.pem" || fail "configure refused a certificate file: $(cat "$scratch/raw")"
echo "configure checked the CA file in $scratch"
