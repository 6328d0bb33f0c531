// SPDX-License-Identifier: MIT
// Deflate for page images: greedy matches at two distances, dynamic Huffman blocks.
#include "platform/gdi/page_deflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gdi::detail {
namespace {

constexpr int max_match = 258;
constexpr std::size_t max_distance = 32768;
constexpr std::size_t tokens_per_block = 1 << 15;

constexpr std::array<std::uint16_t, 29> length_base = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> length_extra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> distance_base = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> distance_extra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                         4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                         9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which the code-length code's lengths are sent.
constexpr std::array<std::uint8_t, 19> length_order = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                       11, 4,  12, 3, 13, 2, 14, 1, 15};

struct LengthCodes {
    std::array<std::uint8_t, max_match + 1> code{}; // length -> index into length_base
    LengthCodes() {
        for (int c = 0; c < 29; ++c) {
            int top = c == 28 ? max_match : length_base[c + 1] - 1;
            for (int l = length_base[c]; l <= top; ++l)
                code[l] = static_cast<std::uint8_t>(c);
        }
        code[max_match] = 28;
    }
};
const LengthCodes length_codes;

int distance_code(std::size_t distance) {
    int c = 29;
    while (distance_base[c] > distance)
        --c;
    return c;
}

// Bytes equal between a and b, at most limit; b may overlap a (b = a - 1 finds a run).
inline __attribute__((always_inline)) std::size_t
match_length(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
    std::size_t n = 0;
#if defined(__SSE2__)
    // Blank stretches make runs of thousands of bytes: 64 bytes a step, then 16.
    auto equal16 = [&](std::size_t k) {
        return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k)));
    };
    while (n + 64 <= limit && _mm_movemask_epi8(_mm_and_si128(
                                  _mm_and_si128(equal16(n), equal16(n + 16)),
                                  _mm_and_si128(equal16(n + 32), equal16(n + 48)))) == 0xFFFF)
        n += 64;
    while (n + 16 <= limit) {
        unsigned same = static_cast<unsigned>(_mm_movemask_epi8(equal16(n)));
        if (same != 0xFFFF) return n + static_cast<std::size_t>(__builtin_ctz(~same));
        n += 16;
    }
#endif
    while (n + 8 <= limit) {
        std::uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) return n + static_cast<std::size_t>(__builtin_ctzll(x ^ y) >> 3);
        n += 8;
    }
    while (n < limit && a[n] == b[n])
        ++n;
    return n;
}

// Huffman code lengths of at most limit bits for the frequencies (0 for unused symbols).
// When the tree is too deep the frequencies are flattened and it is built again.
void code_lengths(const std::uint32_t* frequencies, int count, int limit, std::uint8_t* lengths) {
    std::array<std::uint32_t, 320> f{};
    std::copy(frequencies, frequencies + count, f.begin());
    for (;;) {
        std::array<int, 320> leaves{};
        int n = 0;
        for (int i = 0; i < count; ++i) {
            lengths[i] = 0;
            if (f[i]) leaves[n++] = i;
        }
        if (n == 0) return;
        if (n == 1) {
            lengths[leaves[0]] = 1;
            return;
        }
        std::sort(leaves.begin(), leaves.begin() + n,
                  [&](int a, int b) { return f[a] != f[b] ? f[a] < f[b] : a < b; });
        // Two queues: the sorted leaves and the internal nodes in the order they are made
        // (their weights never decrease). Nodes 0..n-1 are leaves, n.. internal.
        std::array<std::uint64_t, 640> weight{};
        std::array<int, 640> parent{};
        for (int i = 0; i < n; ++i)
            weight[i] = f[leaves[i]];
        int next_leaf = 0, next_internal = n, made = n;
        auto take = [&]() {
            if (next_leaf < n &&
                (next_internal >= made || weight[next_leaf] <= weight[next_internal]))
                return next_leaf++;
            return next_internal++;
        };
        while (made < 2 * n - 1) {
            int a = take(), b = take();
            weight[made] = weight[a] + weight[b];
            parent[a] = parent[b] = made;
            ++made;
        }
        std::array<int, 640> depth{};
        depth[made - 1] = 0;
        int deepest = 0;
        for (int node = made - 2; node >= 0; --node) {
            depth[node] = depth[parent[node]] + 1;
            if (node < n) deepest = std::max(deepest, depth[node]);
        }
        if (deepest <= limit) {
            for (int i = 0; i < n; ++i)
                lengths[leaves[i]] = static_cast<std::uint8_t>(depth[i]);
            return;
        }
        for (int i = 0; i < count; ++i)
            if (f[i]) f[i] = (f[i] >> 1) | 1;
    }
}

// Canonical codes for the lengths, bit-reversed because deflate sends codes from the top bit
// while the bit writer fills from the bottom.
void canonical_codes(const std::uint8_t* lengths, int count, std::uint16_t* codes) {
    std::array<int, 16> per_length{};
    for (int i = 0; i < count; ++i)
        ++per_length[lengths[i]];
    per_length[0] = 0;
    std::array<int, 16> next{};
    int code = 0;
    for (int bits = 1; bits < 16; ++bits) {
        code = (code + per_length[bits - 1]) << 1;
        next[bits] = code;
    }
    for (int i = 0; i < count; ++i) {
        int len = lengths[i];
        if (len == 0) {
            codes[i] = 0;
            continue;
        }
        int c = next[len]++;
        int reversed = 0;
        for (int k = 0; k < len; ++k)
            reversed |= ((c >> k) & 1) << (len - 1 - k);
        codes[i] = static_cast<std::uint16_t>(reversed);
    }
}

// Writes into room made beforehand (reserve), 32 bits at a time.
struct BitWriter {
    std::vector<std::uint8_t>& out;
    std::size_t used;       // bytes of out that are written
    std::uint64_t bits = 0; // pending, from the lowest bit
    int count = 0;          // pending bits

    // Room for at least n more bytes.
    void reserve(std::size_t n) {
        if (out.size() < used + n + 8) out.resize(used + n + 8);
    }
    // n at most 32; fewer than 8 bits stay pending between calls.
    void put(std::uint32_t value, int n) {
        bits |= static_cast<std::uint64_t>(value) << count;
        count += n;
        if constexpr (std::endian::native == std::endian::little) {
            // Store all eight bytes, keep the whole ones: no branch per call.
            std::memcpy(out.data() + used, &bits, 8);
        } else {
            for (int k = 0; k < count / 8; ++k)
                out[used + k] = static_cast<std::uint8_t>(bits >> (8 * k));
        }
        int whole = count >> 3;
        used += static_cast<std::size_t>(whole);
        bits = whole == 8 ? 0 : bits >> (8 * whole);
        count &= 7;
    }
    void finish() {
        reserve(8);
        while (count > 0) {
            out[used++] = static_cast<std::uint8_t>(bits);
            bits >>= 8;
            count -= 8;
        }
        bits = 0;
        count = 0;
        out.resize(used);
    }
};

// A token is a literal byte (below 256) or a match: length << 16 | (distance - 1).
constexpr std::uint32_t match_token(std::size_t length, std::size_t distance) {
    return static_cast<std::uint32_t>(length << 16 | (distance - 1));
}

// At least two used symbols, so that every code is complete (a one-symbol code is not).
void ensure_two(std::uint32_t* f, int count) {
    int used = 0;
    for (int i = 0; i < count; ++i)
        used += f[i] != 0;
    for (int i = 0; used < 2 && i < count; ++i)
        if (f[i] == 0) {
            f[i] = 1;
            ++used;
        }
}

// The code of a distance; a page uses two (1 and the row length), so the last is kept.
struct DistanceCodes {
    std::uint32_t distance = 1;
    int code = 0;
    int operator()(std::uint32_t d) {
        if (d != distance) {
            distance = d;
            code = distance_code(d);
        }
        return code;
    }
};

// The symbol counts of a block, kept while its tokens are collected.
struct Counts {
    std::array<std::uint32_t, 286> literal{};
    std::array<std::uint32_t, 30> distance{};
};

// Writes one block of tokens with codes made for its counts (which it uses up).
void write_block(const std::uint32_t* tokens, std::size_t count, Counts& counts, bool last,
                 BitWriter& w) {
    DistanceCodes code_of;
    std::array<std::uint32_t, 286>& lit_f = counts.literal;
    std::array<std::uint32_t, 30>& dist_f = counts.distance;
    lit_f[256] = 1;
    ensure_two(lit_f.data(), 286);
    ensure_two(dist_f.data(), 30);
    std::array<std::uint8_t, 316> lengths{}; // literal/length then distance lengths
    code_lengths(lit_f.data(), 286, 15, lengths.data());
    code_lengths(dist_f.data(), 30, 15, lengths.data() + 286);
    int hlit = 286, hdist = 30;
    while (hlit > 257 && lengths[hlit - 1] == 0)
        --hlit;
    while (hdist > 1 && lengths[286 + hdist - 1] == 0)
        --hdist;
    std::array<std::uint16_t, 286> lit_code{};
    std::array<std::uint16_t, 30> dist_code{};
    canonical_codes(lengths.data(), 286, lit_code.data());
    canonical_codes(lengths.data() + 286, 30, dist_code.data());

    // The two length lists as one sequence, run-length coded with symbols 16, 17 and 18.
    std::array<std::uint8_t, 316> seq{};
    std::copy(lengths.begin(), lengths.begin() + hlit, seq.begin());
    std::copy(lengths.begin() + 286, lengths.begin() + 286 + hdist, seq.begin() + hlit);
    int total = hlit + hdist;
    std::array<std::uint16_t, 320> rle{}; // symbol | extra value << 8
    int nrle = 0;
    std::array<std::uint32_t, 19> cl_f{};
    for (int i = 0; i < total;) {
        int len = seq[i], run = 1;
        while (i + run < total && seq[i + run] == len)
            ++run;
        int used = run;
        if (len == 0 && run >= 11) {
            used = std::min(run, 138);
            rle[nrle++] = static_cast<std::uint16_t>(18 | (used - 11) << 8);
            ++cl_f[18];
        } else if (len == 0 && run >= 3) {
            rle[nrle++] = static_cast<std::uint16_t>(17 | (used - 3) << 8);
            ++cl_f[17];
        } else if (len != 0 && run >= 4) {
            rle[nrle++] = static_cast<std::uint16_t>(len);
            ++cl_f[len];
            used = 1 + std::min(run - 1, 6);
            rle[nrle++] = static_cast<std::uint16_t>(16 | (used - 1 - 3) << 8);
            ++cl_f[16];
        } else {
            used = 1;
            rle[nrle++] = static_cast<std::uint16_t>(len);
            ++cl_f[len];
        }
        i += used;
    }
    ensure_two(cl_f.data(), 19);
    std::array<std::uint8_t, 19> cl_len{};
    std::array<std::uint16_t, 19> cl_code{};
    code_lengths(cl_f.data(), 19, 7, cl_len.data());
    canonical_codes(cl_len.data(), 19, cl_code.data());
    int hclen = 19;
    while (hclen > 4 && cl_len[length_order[hclen - 1]] == 0)
        --hclen;

    // Header at most 17 + 19 * 3 + 316 * 14 bits; a token at most 15 + 5 + 15 + 13 bits.
    w.reserve(600 + count * 6 + 8);
    w.put(last ? 1 : 0, 1);
    w.put(2, 2); // dynamic Huffman codes
    w.put(static_cast<std::uint32_t>(hlit - 257), 5);
    w.put(static_cast<std::uint32_t>(hdist - 1), 5);
    w.put(static_cast<std::uint32_t>(hclen - 4), 4);
    for (int i = 0; i < hclen; ++i)
        w.put(cl_len[length_order[i]], 3);
    for (int i = 0; i < nrle; ++i) {
        int sym = rle[i] & 0xFF, extra = rle[i] >> 8;
        w.put(cl_code[sym], cl_len[sym]);
        if (sym == 16) w.put(static_cast<std::uint32_t>(extra), 2);
        if (sym == 17) w.put(static_cast<std::uint32_t>(extra), 3);
        if (sym == 18) w.put(static_cast<std::uint32_t>(extra), 7);
    }

    // Each length and the last distance as one code with its extra bits (at most 20 and 28).
    std::array<std::uint32_t, max_match + 1> length_bits{};
    std::array<std::uint8_t, max_match + 1> length_size{};
    for (int length = 3; length <= max_match; ++length) {
        int lc = length_codes.code[length];
        length_bits[length] =
            lit_code[257 + lc] | static_cast<std::uint32_t>(length - length_base[lc])
                                     << lengths[257 + lc];
        length_size[length] = static_cast<std::uint8_t>(lengths[257 + lc] + length_extra[lc]);
    }
    std::uint32_t last_distance = 0, distance_bits = 0;
    int distance_size = 0;
    for (std::size_t k = 0; k < count; ++k) {
        std::uint32_t t = tokens[k];
        if (t < 256) {
            // Text is mostly literals: two at a time (at most 30 bits) when they come in pairs.
            std::uint32_t u = k + 1 < count ? tokens[k + 1] : 256;
            if (u < 256) {
                w.put(lit_code[t] | static_cast<std::uint32_t>(lit_code[u]) << lengths[t],
                      lengths[t] + lengths[u]);
                ++k;
            } else {
                w.put(lit_code[t], lengths[t]);
            }
            continue;
        }
        std::uint32_t length = t >> 16, distance = (t & 0xFFFF) + 1;
        w.put(length_bits[length], length_size[length]);
        if (distance != last_distance) {
            int dc = distance == 1 ? 0 : code_of(distance);
            distance_bits = dist_code[dc] | static_cast<std::uint32_t>(distance - distance_base[dc])
                                                << lengths[286 + dc];
            distance_size = lengths[286 + dc] + distance_extra[dc];
            last_distance = distance;
        }
        w.put(distance_bits, distance_size);
    }
    w.put(lit_code[256], lengths[256]);
}

// Adler-32 of n more bytes (a and b reduced on entry and on exit), 32 bytes a step: each step adds
// 32 times the running sum and a weighted sum of its bytes, which vectors compute without a carried
// dependency. Blocks of 5504 bytes keep every sum below 2^32 before the reduction. A block's
// steps give the sum of its bytes and the sum of its bytes weighted by their distance from the
// block's end (32 for its first byte, 1 for its last), the running sums left out.
template <class Steps>
void adler32_blocks(std::uint32_t& a, std::uint32_t& b, const std::uint8_t*& p, std::size_t& n,
                    Steps steps_of) {
    constexpr std::size_t block_steps = 5504 / 32;
    while (n >= 32) {
        std::size_t steps = std::min(n / 32, block_steps);
        n -= steps * 32;
        b += a * 32 * static_cast<std::uint32_t>(steps);
        std::uint32_t sum = 0, weighted = 0;
        steps_of(p, steps, sum, weighted);
        p += steps * 32;
        a = (a + sum) % 65521;
        b = (b + weighted) % 65521;
    }
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void adler32_steps_avx2(const std::uint8_t* p, std::size_t steps,
                                                        std::uint32_t& sum,
                                                        std::uint32_t& weighted_sum) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i weights =
        _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14,
                         13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m256i ones = _mm256_set1_epi16(1);
    __m256i sums = zero, weighted = zero, earlier = zero;
    for (std::size_t k = 0; k < steps; ++k, p += 32) {
        __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        earlier = _mm256_add_epi32(earlier, sums);
        sums = _mm256_add_epi32(sums, _mm256_sad_epu8(x, zero));
        weighted =
            _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(x, weights), ones));
    }
    weighted = _mm256_add_epi32(weighted, _mm256_slli_epi32(earlier, 5));
    alignas(32) std::uint32_t s[8], t[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(s), sums);
    _mm256_store_si256(reinterpret_cast<__m256i*>(t), weighted);
    sum = s[0] + s[2] + s[4] + s[6]; // the byte sums sit in the low halves of 64-bit lanes
    weighted_sum = t[0] + t[1] + t[2] + t[3] + t[4] + t[5] + t[6] + t[7];
}
const bool have_avx2 = __builtin_cpu_supports("avx2");
#endif

void adler32_steps(const std::uint8_t* p, std::size_t steps, std::uint32_t& sum,
                   std::uint32_t& weighted_sum) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i w0 = _mm_setr_epi16(32, 31, 30, 29, 28, 27, 26, 25);
    const __m128i w1 = _mm_setr_epi16(24, 23, 22, 21, 20, 19, 18, 17);
    const __m128i w2 = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i w3 = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    __m128i sums = zero, weighted = zero, earlier = zero;
    for (std::size_t k = 0; k < steps; ++k, p += 32) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        earlier = _mm_add_epi32(earlier, sums);
        sums = _mm_add_epi32(sums, _mm_add_epi64(_mm_sad_epu8(x, zero), _mm_sad_epu8(y, zero)));
        __m128i w = _mm_madd_epi16(_mm_unpacklo_epi8(x, zero), w0);
        w = _mm_add_epi32(w, _mm_madd_epi16(_mm_unpackhi_epi8(x, zero), w1));
        w = _mm_add_epi32(w, _mm_madd_epi16(_mm_unpacklo_epi8(y, zero), w2));
        w = _mm_add_epi32(w, _mm_madd_epi16(_mm_unpackhi_epi8(y, zero), w3));
        weighted = _mm_add_epi32(weighted, w);
    }
    weighted = _mm_add_epi32(weighted, _mm_slli_epi32(earlier, 5));
    alignas(16) std::uint32_t s[4], t[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(s), sums);
    _mm_store_si128(reinterpret_cast<__m128i*>(t), weighted);
    sum = s[0] + s[2]; // the byte sums sit in the low halves of two 64-bit lanes
    weighted_sum = t[0] + t[1] + t[2] + t[3];
#else
    sum = weighted_sum = 0;
    for (std::size_t k = 0; k < steps; ++k, p += 32) {
        weighted_sum += 32 * sum;
        for (int j = 0; j < 32; ++j) {
            sum += p[j];
            weighted_sum += static_cast<std::uint32_t>(32 - j) * p[j];
        }
    }
#endif
}

void adler32_update(std::uint32_t& a, std::uint32_t& b, const std::uint8_t* p, std::size_t n) {
#if defined(__x86_64__)
    if (have_avx2) adler32_blocks(a, b, p, n, adler32_steps_avx2);
#endif
    adler32_blocks(a, b, p, n, adler32_steps);
    for (; n > 0; --n) {
        a += *p++;
        b += a;
    }
    a %= 65521;
    b %= 65521;
}

} // namespace

void deflate_begin(DeflateStream& z, std::vector<std::uint8_t>& out, std::size_t row_length) {
    z.out = &out;
    out.push_back(0x78); // deflate, 32 KiB window
    out.push_back(0x01); // fastest, check bits
    z.used = out.size();
    z.bits = 0;
    z.bit_count = 0;
    z.up = row_length > 0 && row_length <= max_distance ? row_length : 0;
    z.position = 0;
    z.checked = 0;
    z.origin = 0;
    z.adler_a = 1;
    z.adler_b = 0;
    z.count = 0;
    z.literal_counts.fill(0);
    z.distance_counts.fill(0);
}

namespace {

// Whether the three bytes at k repeat those distance back (both inside the data).
inline bool repeats(const std::uint8_t* data, std::size_t k, std::size_t distance) {
    return data[k] == data[k - distance] && data[k + 1] == data[k + 1 - distance] &&
           data[k + 2] == data[k + 2 - distance];
}

// The first position in [from, stop) where a match can start (three bytes that repeat the
// bytes one back or one row up), or stop. Text is mostly such literal stretches; sixteen
// positions are tested at a time. from + origin is at least 1; bytes up to end may be read.
// Positions are in data; origin is the stream's position of data[0].
std::size_t next_match_start(const std::uint8_t* data, std::size_t from, std::size_t stop,
                             std::size_t end, std::size_t up, std::size_t origin) {
    std::size_t k = from;
#if defined(__SSE2__)
    if (up == 0 || k + origin >= up) {
        auto at = [&](std::size_t q) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + q));
        };
        for (; k + 18 <= stop; k += 16) {
            __m128i run = _mm_and_si128(
                _mm_and_si128(_mm_cmpeq_epi8(at(k), at(k - 1)), _mm_cmpeq_epi8(at(k + 1), at(k))),
                _mm_cmpeq_epi8(at(k + 2), at(k + 1)));
            if (up) {
                __m128i above =
                    _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(at(k), at(k - up)),
                                                _mm_cmpeq_epi8(at(k + 1), at(k + 1 - up))),
                                  _mm_cmpeq_epi8(at(k + 2), at(k + 2 - up)));
                run = _mm_or_si128(run, above);
            }
            int found = _mm_movemask_epi8(run);
            if (found)
                return k + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(found)));
        }
    }
#endif
    for (; k < stop; ++k) {
        if (k + 3 > end) continue;
        if (repeats(data, k, 1) || (up && k + origin >= up && repeats(data, k, up))) return k;
    }
    return stop;
}

// Tokens of the block being collected; kept from call to call (a page run reuses it).
std::uint32_t* token_buffer() {
    thread_local std::vector<std::uint32_t> store(tokens_per_block);
    return store.data();
}

// Compresses data[z.position - z.origin, stop), with matches reaching at most to end (both
// positions in data).
void compress_to(DeflateStream& z, const std::uint8_t* data, std::size_t stop, std::size_t end) {
    BitWriter w{*z.out, z.used, z.bits, z.bit_count};
    Counts counts{z.literal_counts, z.distance_counts};
    std::uint32_t* tokens = token_buffer();
    std::size_t count = z.count;
    const std::size_t up = z.up;
    auto end_full_block = [&] {
        if (count == tokens_per_block) {
            write_block(tokens, count, counts, false, w);
            counts = Counts{};
            count = 0;
        }
    };
    auto push = [&](std::uint32_t token) {
        tokens[count++] = token;
        end_full_block();
    };
    const int up_code = up ? distance_code(up) : 0;
    auto emit_match = [&](std::size_t length, std::size_t distance) {
        while (length > 0) {
            std::size_t n = std::min<std::size_t>(length, max_match);
            if (length > n && length - n < 3) n = length - 3; // leave a codable rest
            ++counts.literal[257 + length_codes.code[n]];
            ++counts.distance[distance == 1 ? 0 : up_code];
            push(match_token(n, distance));
            length -= n;
        }
    };
    const std::size_t origin = z.origin;
    std::size_t i = z.position - origin;
    while (i < stop) {
        std::size_t limit = end - i;
        // Most positions inside text match neither way: three bytes tell, before the long
        // comparison.
        auto may_match = [&](std::size_t distance) {
            return limit >= 3 && data[i] == data[i - distance] &&
                   data[i + 1] == data[i + 1 - distance] && data[i + 2] == data[i + 2 - distance];
        };
        std::size_t run =
            i + origin >= 1 && may_match(1) ? match_length(data + i, data + i - 1, limit) : 0;
        // A run over several rows is a blank stretch, which the row above cannot beat by much.
        std::size_t above = up && i + origin >= up && run < 4 * up && may_match(up)
                                ? match_length(data + i, data + i - up, limit)
                                : 0;
        if (run >= 3 && run >= above) {
            emit_match(run, 1);
            i += run;
        } else if (above >= 3) {
            emit_match(above, up);
            i += above;
        } else {
            // A literal, and the literals after it up to where a match may start.
            std::size_t next = next_match_start(data, i + 1, stop, end, up, origin);
            while (i < next) {
                std::size_t n = std::min(next - i, tokens_per_block - count);
                for (std::size_t k = 0; k < n; ++k) {
                    ++counts.literal[data[i + k]];
                    tokens[count + k] = data[i + k];
                }
                i += n;
                count += n;
                end_full_block();
            }
        }
    }
    z.position = i + origin;
    z.count = count;
    z.literal_counts = counts.literal;
    z.distance_counts = counts.distance;
    z.used = w.used;
    z.bits = w.bits;
    z.bit_count = w.count;
}

} // namespace

void deflate_feed(DeflateStream& z, const std::uint8_t* data, std::size_t ready) {
    // Positions this close to the end wait for more data, so that no match is cut short.
    constexpr std::size_t margin = max_match + 3;
    if (ready > z.position + margin)
        compress_to(z, data, ready - margin - z.origin, ready - z.origin);
    adler32_update(z.adler_a, z.adler_b, data + (z.checked - z.origin), ready - z.checked);
    z.checked = ready;
}

std::size_t deflate_keep_from(const DeflateStream& z) {
    // A match at the next position compares with the byte before it or the row above.
    return z.position - std::min(z.position, std::max<std::size_t>(z.up, 1));
}

void deflate_drop(DeflateStream& z, std::size_t origin) {
    z.origin = origin;
}

void deflate_end(DeflateStream& z, const std::uint8_t* data, std::size_t size) {
    compress_to(z, data, size - z.origin, size - z.origin);
    adler32_update(z.adler_a, z.adler_b, data + (z.checked - z.origin), size - z.checked);
    z.checked = size;
    BitWriter w{*z.out, z.used, z.bits, z.bit_count};
    Counts counts{z.literal_counts, z.distance_counts};
    write_block(token_buffer(), z.count, counts, true, w);
    w.finish();
    std::uint32_t adler = z.adler_b << 16 | z.adler_a;
    for (int shift = 24; shift >= 0; shift -= 8)
        z.out->push_back(static_cast<std::uint8_t>(adler >> shift));
}

void deflate_rows(const std::uint8_t* data, std::size_t size, std::size_t row_length,
                  std::vector<std::uint8_t>& out) {
    DeflateStream z;
    deflate_begin(z, out, row_length);
    deflate_end(z, data, size);
}

} // namespace gdi::detail
