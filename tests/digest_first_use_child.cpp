// Child process of the digest tests: the first digest of a fresh process, with libcrypto's own allocations
// failing as asked. libcrypto allocates through the functions CRYPTO_set_mem_functions installs, which it accepts
// only before its first allocation: so this program installs them first thing, in a process of its own.
//
//   digest_first_use_child <call> <failure> <digest text>
//
// <call>: GenerateHash, HashCompareSec or CheckConcatString of the camera library (of "abc"; the last with the
// fuse-ID text "MESSAGE"), compared with <digest text> where the call takes one; or OneShot, libcrypto's own
// SHA256(), which shows that the hooks see libcrypto's allocations. <failure>: 0 (none), n (the n-th allocation
// fails) or all (every one fails).
// Prints "<allocations> <result> <digest hex or ->" and exits 0; 3 when libcrypto refused the hooks, 64 for bad
// arguments. A crash is the test's finding.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "camera_oem_interface.h"

namespace {

unsigned long g_allocations = 0;
unsigned long g_failAt = 0;  // 0: none
bool g_failAll = false;

bool Fails() {
    ++g_allocations;
    return g_failAll || g_allocations == g_failAt;
}

void* Allocate(size_t size, const char*, int) {
    return Fails() ? nullptr : malloc(size);
}

void* Reallocate(void* block, size_t size, const char*, int) {
    return Fails() ? nullptr : realloc(block, size);
}

void Release(void* block, const char*, int) {
    free(block);
}

std::string Hex(const unsigned char* bytes, size_t length) {
    std::string text;
    char pair[3];
    for (size_t i = 0; i < length; ++i) {
        snprintf(pair, sizeof(pair), "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4)
        return 64;
    const std::string call = argv[1];
    const std::string failure = argv[2];
    if (CRYPTO_set_mem_functions(Allocate, Reallocate, Release) != 1)
        return 3;
    if (failure == "all")
        g_failAll = true;
    else
        g_failAt = strtoul(failure.c_str(), nullptr, 10);

    static const unsigned char kAbc[] = {'a', 'b', 'c'};
    const char* digestText = argv[3];
    unsigned char digest[32];
    memset(digest, 0, sizeof(digest));
    int result = -2;
    bool hasDigest = false;
    if (call == "GenerateHash") {
        result = GenerateHash(kAbc, sizeof(kAbc), digest);
        hasDigest = result == 0;
    } else if (call == "HashCompareSec") {
        char data[] = "abc";
        result = HashCompareSec(data, 3, digestText, 64);
    } else if (call == "CheckConcatString") {
        unsigned char data[] = {'a', 'b', 'c'};
        result = CheckConcatString("MESSAGE", data, sizeof(data), digestText);
    } else if (call == "OneShot") {
        result = SHA256(kAbc, sizeof(kAbc), digest) != nullptr ? 0 : -1;
        hasDigest = result == 0;
    } else {
        return 64;
    }
    printf("%lu %d %s\n", g_allocations, result, hasDigest ? Hex(digest, sizeof(digest)).c_str() : "-");
    return 0;
}
