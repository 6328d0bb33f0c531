// Deflate for page images: greedy matches at two distances, dynamic Huffman blocks.
#include "platform/gdi/page_deflate.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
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
constexpr std::array<std::uint8_t, 30> distance_extra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,
                                                        4, 4, 5, 5, 6, 6, 7, 7,  8,  8,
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
inline __attribute__((always_inline)) std::size_t match_length(const std::uint8_t* a,
                                                                const std::uint8_t* b,
                                                                std::size_t limit) {
    std::size_t n = 0;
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
            if (next_leaf < n && (next_internal >= made || weight[next_leaf] <= weight[next_internal]))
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
    std::size_t used; // bytes of out that are written
    std::uint64_t bits = 0;
    int count = 0;

    // Room for at least n more bytes.
    void reserve(std::size_t n) {
        if (out.size() < used + n + 8) out.resize(used + n + 8);
    }
    void put(std::uint32_t value, int n) {
        bits |= static_cast<std::uint64_t>(value) << count;
        count += n;
        if (count >= 32) {
            std::uint32_t word = static_cast<std::uint32_t>(bits);
            std::uint8_t b[4] = {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                                 static_cast<std::uint8_t>(word >> 16),
                                 static_cast<std::uint8_t>(word >> 24)};
            std::memcpy(out.data() + used, b, 4);
            used += 4;
            bits >>= 32;
            count -= 32;
        }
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

void write_block(const std::vector<std::uint32_t>& tokens, bool last, BitWriter& w) {
    std::array<std::uint32_t, 286> lit_f{};
    std::array<std::uint32_t, 30> dist_f{};
    for (std::uint32_t t : tokens) {
        if (t < 256) {
            ++lit_f[t];
        } else {
            ++lit_f[257 + length_codes.code[t >> 16]];
            ++dist_f[distance_code((t & 0xFFFF) + 1)];
        }
    }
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
    w.reserve(600 + tokens.size() * 6 + 8);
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

    for (std::uint32_t t : tokens) {
        if (t < 256) {
            w.put(lit_code[t], lengths[t]);
            continue;
        }
        std::uint32_t length = t >> 16, distance = (t & 0xFFFF) + 1;
        int lc = length_codes.code[length];
        w.put(lit_code[257 + lc], lengths[257 + lc]);
        if (length_extra[lc]) w.put(length - length_base[lc], length_extra[lc]);
        int dc = distance_code(distance);
        w.put(dist_code[dc], lengths[286 + dc]);
        if (distance_extra[dc]) w.put(distance - distance_base[dc], distance_extra[dc]);
    }
    w.put(lit_code[256], lengths[256]);
}

// Adler-32, 32 bytes a step: each step adds 32 times the running sum and a weighted sum of
// its bytes, which vectors compute without a carried dependency. Blocks of 5504 bytes keep
// every sum below 2^32 before the reduction.
std::uint32_t adler32_of(const std::uint8_t* p, std::size_t n) {
    constexpr std::size_t block_steps = 5504 / 32;
    std::uint32_t a = 1, b = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i w0 = _mm_setr_epi16(32, 31, 30, 29, 28, 27, 26, 25);
    const __m128i w1 = _mm_setr_epi16(24, 23, 22, 21, 20, 19, 18, 17);
    const __m128i w2 = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i w3 = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    while (n >= 32) {
        std::size_t steps = std::min(n / 32, block_steps);
        n -= steps * 32;
        b += a * 32 * static_cast<std::uint32_t>(steps);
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
        a += s[0] + s[2]; // the byte sums sit in the low halves of two 64-bit lanes
        b += t[0] + t[1] + t[2] + t[3];
        a %= 65521;
        b %= 65521;
    }
#else
    while (n >= 32) {
        std::size_t steps = std::min(n / 32, block_steps);
        n -= steps * 32;
        for (std::size_t k = 0; k < steps; ++k, p += 32) {
            std::uint32_t sum = 0, weighted = 0;
            for (int j = 0; j < 32; ++j) {
                sum += p[j];
                weighted += static_cast<std::uint32_t>(32 - j) * p[j];
            }
            b += 32 * a + weighted;
            a += sum;
        }
        a %= 65521;
        b %= 65521;
    }
#endif
    for (; n > 0; --n) {
        a += *p++;
        b += a;
    }
    return (b % 65521) << 16 | (a % 65521);
}

} // namespace

void deflate_rows(const std::uint8_t* data, std::size_t size, std::size_t row_length,
                  std::vector<std::uint8_t>& out) {
    out.push_back(0x78); // deflate, 32 KiB window
    out.push_back(0x01); // fastest, check bits
    BitWriter w{out, out.size()};
    std::size_t up = row_length > 0 && row_length <= max_distance ? row_length : 0;
    thread_local std::vector<std::uint32_t> tokens; // kept: a page run reuses it
    tokens.clear();
    tokens.reserve(tokens_per_block + max_match);
    auto emit_match = [&](std::size_t length, std::size_t distance) {
        while (length > 0) {
            std::size_t n = std::min<std::size_t>(length, max_match);
            if (length > n && length - n < 3) n = length - 3; // leave a codable rest
            tokens.push_back(match_token(n, distance));
            length -= n;
        }
    };
    std::size_t i = 0;
    bool wrote_last = false;
    while (i < size) {
        std::size_t limit = size - i;
        // Most positions inside text match neither way: three bytes tell, before the long
        // comparison.
        auto may_match = [&](std::size_t distance) {
            return limit >= 3 && data[i] == data[i - distance] &&
                   data[i + 1] == data[i + 1 - distance] && data[i + 2] == data[i + 2 - distance];
        };
        std::size_t run = i >= 1 && may_match(1) ? match_length(data + i, data + i - 1, limit) : 0;
        std::size_t above =
            up && i >= up && may_match(up) ? match_length(data + i, data + i - up, limit) : 0;
        if (run >= 3 && run >= above) {
            emit_match(run, 1);
            i += run;
        } else if (above >= 3) {
            emit_match(above, up);
            i += above;
        } else {
            tokens.push_back(data[i]);
            ++i;
        }
        if (tokens.size() >= tokens_per_block) {
            write_block(tokens, i >= size, w);
            wrote_last = i >= size;
            tokens.clear();
        }
    }
    if (!wrote_last) write_block(tokens, true, w);
    w.finish();
    std::uint32_t adler = adler32_of(data, size);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(adler >> shift));
}

} // namespace gdi::detail
