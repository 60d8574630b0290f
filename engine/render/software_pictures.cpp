#include "engine/render/software_pictures.hpp"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <functional>

namespace engine::render {
namespace {

bool IsRgba8888(const SDL_Surface& s) { return s.format->format == SDL_PIXELFORMAT_RGBA8888; }
bool IsArgb8888(const SDL_Surface& s) { return s.format->format == SDL_PIXELFORMAT_ARGB8888; }

// A stretch's buffer grows to the next power of two of pixels, from 64 Ki (a fighter at the
// front): a picture drawn a little larger each frame (a fighter walking towards the camera)
// would otherwise need a new one every time.
std::size_t BufferFor(std::size_t pixels) { return std::bit_ceil(std::max<std::size_t>(pixels, 1u << 16)); }

bool IsPlain(SDL_Color tint) { return tint.r == 255 && tint.g == 255 && tint.b == 255 && tint.a == 255; }

bool LiesWithin(const SDL_Rect& inner, const SDL_Rect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

bool Smooth(SDL_Texture* texture) {
    SDL_ScaleMode mode = SDL_ScaleModeNearest;
    return SDL_GetTextureScaleMode(texture, &mode) == 0 && mode != SDL_ScaleModeNearest;
}

// floor(p / 255) for 0 <= p <= 255 * 255, in 16-bit lanes.
__m128i DivideBy255(__m128i p) {
    const __m128i one = _mm_set1_epi16(1);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(p, one), _mm_srli_epi16(p, 8)), 8);
}

// Two pixels, source already rotated to ARGB, widened to 16-bit lanes (B G R A B G R A).
// Colour: d + (s - d) * sA / 255, the quotient truncated towards zero; alpha: sA + dA -
// sA * dA / 255. These are SDL's own sums for a blend between unlike 32-bit formats.
__m128i BlendTwo(__m128i s, __m128i d) {
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    const __m128i difference = _mm_sub_epi16(s, d);
    const __m128i negative = _mm_cmpgt_epi16(_mm_setzero_si128(), difference);
    const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(difference, negative), negative);
    const __m128i step = DivideBy255(_mm_mullo_epi16(magnitude, alpha));
    const __m128i colour = _mm_add_epi16(d, _mm_sub_epi16(_mm_xor_si128(step, negative), negative));
    const __m128i coverage = _mm_sub_epi16(_mm_add_epi16(alpha, d), DivideBy255(_mm_mullo_epi16(alpha, d)));
    const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    return _mm_or_si128(_mm_and_si128(alphaLanes, coverage), _mm_andnot_si128(alphaLanes, colour));
}

// Two pixels as BlendTwo takes them, tinted by `modulation` (B G R A lanes): SDL's sums for a
// tinted blend, tint and alpha each floor(x * y / 255) before the source-over.
__m128i BlendTintedTwo(__m128i s, __m128i d, __m128i modulation) {
    const __m128i tinted = DivideBy255(_mm_mullo_epi16(s, modulation));
    const __m128i alpha =
        _mm_shufflehi_epi16(_mm_shufflelo_epi16(tinted, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    const __m128i premultiplied = _mm_or_si128(_mm_and_si128(alphaLanes, alpha),
                                               _mm_andnot_si128(alphaLanes, DivideBy255(_mm_mullo_epi16(tinted, alpha))));
    const __m128i remaining = _mm_sub_epi16(_mm_set1_epi16(255), alpha);
    return _mm_add_epi16(premultiplied, DivideBy255(_mm_mullo_epi16(remaining, d)));
}

// The same sums eight pixels at a time, where the processor has AVX2; each returns how many
// pixels it did, the rest left to the four-at-a-time loops.
#define HEXA_AVX2 __attribute__((target("avx2")))

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

HEXA_AVX2 __m256i DivideBy255Wide(__m256i p) {
    const __m256i one = _mm256_set1_epi16(1);
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(p, one), _mm256_srli_epi16(p, 8)), 8);
}

HEXA_AVX2 __m256i AlphaLanesWide() { return _mm256_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0); }

HEXA_AVX2 __m256i BroadcastAlphaWide(__m256i v) {
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}

HEXA_AVX2 __m256i BlendTwoWide(__m256i s, __m256i d) {
    const __m256i alpha = BroadcastAlphaWide(s);
    const __m256i difference = _mm256_sub_epi16(s, d);
    const __m256i negative = _mm256_cmpgt_epi16(_mm256_setzero_si256(), difference);
    const __m256i magnitude = _mm256_sub_epi16(_mm256_xor_si256(difference, negative), negative);
    const __m256i step = DivideBy255Wide(_mm256_mullo_epi16(magnitude, alpha));
    const __m256i colour = _mm256_add_epi16(d, _mm256_sub_epi16(_mm256_xor_si256(step, negative), negative));
    const __m256i coverage = _mm256_sub_epi16(_mm256_add_epi16(alpha, d), DivideBy255Wide(_mm256_mullo_epi16(alpha, d)));
    const __m256i alphaLanes = AlphaLanesWide();
    return _mm256_or_si256(_mm256_and_si256(alphaLanes, coverage), _mm256_andnot_si256(alphaLanes, colour));
}

HEXA_AVX2 __m256i BlendTintedTwoWide(__m256i s, __m256i d, __m256i modulation) {
    const __m256i tinted = DivideBy255Wide(_mm256_mullo_epi16(s, modulation));
    const __m256i alpha = BroadcastAlphaWide(tinted);
    const __m256i alphaLanes = AlphaLanesWide();
    const __m256i premultiplied = _mm256_or_si256(
        _mm256_and_si256(alphaLanes, alpha), _mm256_andnot_si256(alphaLanes, DivideBy255Wide(_mm256_mullo_epi16(tinted, alpha))));
    const __m256i remaining = _mm256_sub_epi16(_mm256_set1_epi16(255), alpha);
    return _mm256_add_epi16(premultiplied, DivideBy255Wide(_mm256_mullo_epi16(remaining, d)));
}

HEXA_AVX2 int BlendTintedRowWide(const Uint32* source, Uint32* target, int count, bool rgba, SDL_Color tint) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i modulation = _mm256_set_epi16(tint.a, tint.r, tint.g, tint.b, tint.a, tint.r, tint.g, tint.b, tint.a,
                                                tint.r, tint.g, tint.b, tint.a, tint.r, tint.g, tint.b);
    const __m256i alphaBytes = _mm256_set1_epi32(static_cast<int>(0xff000000u));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
        if (rgba) s = _mm256_or_si256(_mm256_srli_epi32(s, 8), _mm256_slli_epi32(s, 24));
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(s, alphaBytes), zero)) == -1) continue;
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(target + i));
        const __m256i low =
            BlendTintedTwoWide(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero), modulation);
        const __m256i high =
            BlendTintedTwoWide(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero), modulation);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + i), _mm256_packus_epi16(low, high));
    }
    return i;
}

HEXA_AVX2 int BlendRowWide(const Uint32* source, Uint32* target, int count) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alphaBytes = _mm256_set1_epi32(0xff);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
        const __m256i alpha = _mm256_and_si256(s, alphaBytes);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, zero)) == -1) continue;
        s = _mm256_or_si256(_mm256_srli_epi32(s, 8), _mm256_slli_epi32(s, 24));
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, alphaBytes)) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + i), s);
            continue;
        }
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(target + i));
        const __m256i low = BlendTwoWide(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero));
        const __m256i high = BlendTwoWide(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + i), _mm256_packus_epi16(low, high));
    }
    return i;
}

void BlendTintedRow(const Uint32* source, Uint32* target, int count, bool rgba, SDL_Color tint) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i modulation = _mm_set_epi16(tint.a, tint.r, tint.g, tint.b, tint.a, tint.r, tint.g, tint.b);
    auto rotate = [rgba](__m128i v) { return rgba ? _mm_or_si128(_mm_srli_epi32(v, 8), _mm_slli_epi32(v, 24)) : v; };
    int i = HasAvx2() ? BlendTintedRowWide(source, target, count, rgba, tint) : 0;
    const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xff000000u));
    for (; i + 4 <= count; i += 4) {
        const __m128i s = rotate(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i)));
        // A clear pixel leaves what is under it as it is.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, alphaBytes), zero)) == 0xffff) continue;
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(target + i));
        const __m128i low = BlendTintedTwo(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), modulation);
        const __m128i high = BlendTintedTwo(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), modulation);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), _mm_packus_epi16(low, high));
    }
    const unsigned m[4] = {tint.b, tint.g, tint.r, tint.a};
    for (; i < count; ++i) {
        const Uint32 s = rgba ? (source[i] >> 8 | source[i] << 24) : source[i];
        const Uint32 d = target[i];
        unsigned c[4];
        for (int k = 0; k < 4; ++k) c[k] = (s >> (8 * k) & 0xff) * m[k] / 255;
        const unsigned a = c[3];
        Uint32 out = (a + (255 - a) * (d >> 24) / 255) << 24;
        for (int k = 0; k < 3; ++k) out |= (c[k] * a / 255 + (255 - a) * (d >> (8 * k) & 0xff) / 255) << (8 * k);
        target[i] = out;
    }
}

void BlendRow(const Uint32* source, Uint32* target, int count) {
    const __m128i zero = _mm_setzero_si128();
    int i = HasAvx2() ? BlendRowWide(source, target, count) : 0;
    const __m128i alphaBytes = _mm_set1_epi32(0xff);
    for (; i + 4 <= count; i += 4) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        // Clear and opaque runs are common in pictures: nothing to add, or nothing under them.
        const __m128i alpha = _mm_and_si128(s, alphaBytes);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero)) == 0xffff) continue;
        s = _mm_or_si128(_mm_srli_epi32(s, 8), _mm_slli_epi32(s, 24));  // RGBA to ARGB
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, alphaBytes)) == 0xffff) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), s);
            continue;
        }
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(target + i));
        const __m128i low = BlendTwo(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
        const __m128i high = BlendTwo(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), _mm_packus_epi16(low, high));
    }
    for (; i < count; ++i) {
        const Uint32 s = source[i], d = target[i];
        const int sA = static_cast<int>(s & 0xff);
        if (sA == 0) continue;
        const int sC[3] = {static_cast<int>(s >> 24), static_cast<int>(s >> 16 & 0xff), static_cast<int>(s >> 8 & 0xff)};
        const int dC[3] = {static_cast<int>(d >> 16 & 0xff), static_cast<int>(d >> 8 & 0xff), static_cast<int>(d & 0xff)};
        const int dA = static_cast<int>(d >> 24);
        Uint32 out = static_cast<Uint32>(static_cast<Uint8>(sA + dA - sA * dA / 255)) << 24;
        for (int c = 0; c < 3; ++c)
            out |= static_cast<Uint32>(static_cast<Uint8>((sC[c] - dC[c]) * sA / 255 + dC[c])) << (16 - 8 * c);
        target[i] = out;
    }
}

// Calls `blend(source, target, count)` for each row of `from` placed at (x, y) inside `clip`.
template <class Row>
void EachRow(const SDL_Surface& source, SDL_Rect from, SDL_Surface& target, int x, int y, const SDL_Rect& clip,
             Row blend) {
    SDL_Rect bounds{0, 0, target.w, target.h}, area{x, y, from.w, from.h}, visible{};
    if (!SDL_IntersectRect(&bounds, &clip, &bounds) || !SDL_IntersectRect(&area, &bounds, &visible)) return;
    const int dx = visible.x - x, dy = visible.y - y;
    for (int line = 0; line < visible.h; ++line) {
        const auto* s = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(source.pixels) +
                                                        static_cast<std::ptrdiff_t>(from.y + dy + line) * source.pitch) +
                        from.x + dx;
        auto* d = reinterpret_cast<Uint32*>(static_cast<Uint8*>(target.pixels) +
                                            static_cast<std::ptrdiff_t>(visible.y + line) * target.pitch) +
                  visible.x;
        blend(s, d, visible.w);
    }
}

}  // namespace

void BlendRgbaOverArgb(const SDL_Surface& source, SDL_Rect from, SDL_Surface& target, int x, int y,
                       const SDL_Rect& clip) {
    EachRow(source, from, target, x, y, clip, BlendRow);
}

void BlendTintedOverArgb(const SDL_Surface& source, SDL_Rect from, SDL_Surface& target, int x, int y,
                         const SDL_Rect& clip, SDL_Color tint) {
    const bool rgba = IsRgba8888(source);
    EachRow(source, from, target, x, y, clip,
            [rgba, tint](const Uint32* s, Uint32* d, int count) { BlendTintedRow(s, d, count, rgba, tint); });
}

SoftwarePictures::~SoftwarePictures() {
    Empty(scratch_);
    for (Stretch& slot : kept_) Empty(slot);
    for (auto& [texture, pixels] : pictures_) SDL_FreeSurface(pixels);
}

void SoftwarePictures::Empty(Stretch& slot) {
    SDL_FreeSurface(slot.surface);
    slot.surface = nullptr;
    slot.holds = false;
    slot.key = Key{};
}

std::size_t SoftwarePictures::KeptBytes() const {
    std::size_t bytes = 0;
    for (const Stretch& slot : kept_) bytes += slot.pixels.size() * sizeof(Uint32);
    return bytes;
}

SDL_Surface* SoftwarePictures::Fill(Stretch& slot, SDL_Surface* pixels, SDL_Rect source, int width, int height) {
    const auto needed = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const bool fits = slot.surface && slot.surface->w == width && slot.surface->h == height &&
                      slot.surface->format->format == pixels->format->format;
    if (!fits) {
        SDL_FreeSurface(slot.surface);
        if (slot.pixels.size() < needed) slot.pixels.resize(BufferFor(needed));
        // Into the picture's own format, as SDL stretches before it blends.
        slot.surface = SDL_CreateRGBSurfaceWithFormatFrom(slot.pixels.data(), width, height, 32, width * 4,
                                                          pixels->format->format);
    }
    slot.holds = slot.surface && SDL_SoftStretchLinear(pixels, &source, slot.surface, nullptr) == 0;
    return slot.holds ? slot.surface : nullptr;
}

void SoftwarePictures::Keep(SDL_Texture* texture, SDL_Surface* pixels) {
    if (!texture || !pixels) return SDL_FreeSurface(pixels);
    Forget(texture);
    pictures_[texture] = pixels;
}

void SoftwarePictures::Forget(SDL_Texture* texture) {
    if (const auto it = pictures_.find(texture); it != pictures_.end()) {
        SDL_FreeSurface(it->second);
        pictures_.erase(it);
    }
    for (Key& recent : recent_)
        if (recent.texture == texture) recent = Key{};
    if (scratch_.key.texture == texture) Empty(scratch_);
    for (Stretch& slot : kept_)
        if (slot.key.texture == texture) Empty(slot);
}

SDL_Surface* SoftwarePictures::Stretched(SDL_Texture* texture, SDL_Surface* pixels, SDL_Rect source, int width,
                                         int height) {
    const Key key{texture, source.x, source.y, source.w, source.h, width, height};
    for (Stretch& slot : kept_)
        if (slot.holds && slot.key == key) {
            slot.lastUsed = frame_;
            return slot.surface;
        }
    const auto seen = std::find(recent_.begin(), recent_.end(), key);
    if (seen == recent_.end()) {
        recent_[nextRecent_] = key;
        nextRecent_ = (nextRecent_ + 1) % recent_.size();
        scratch_.key = key;
        return Fill(scratch_, pixels, source, width, height);
    }
    *seen = Key{};
    // A slot whose buffer already fits, free or not drawn lately, before a new buffer; else the
    // slot drawn longest ago (slots are drawn from at once, so even one drawn this frame may go).
    const auto needed = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const auto rank = [this, needed](const Stretch& slot) {
        const bool fits = slot.pixels.size() >= needed;
        const int order = fits && !slot.holds ? 0 : fits && slot.lastUsed + 1 < frame_ ? 1 : !slot.holds ? 2 : 3;
        return std::make_pair(order, slot.lastUsed);
    };
    auto oldest = std::min_element(kept_.begin(), kept_.end(),
                                   [&rank](const Stretch& a, const Stretch& b) { return rank(a) < rank(b); });
    const auto bytes = std::max(oldest->pixels.size(), BufferFor(needed)) * sizeof(Uint32);
    if (KeptBytes() - oldest->pixels.size() * sizeof(Uint32) + bytes > kKeptBytes) {
        // Over the memory kept: stretch it each time instead.
        scratch_.key = key;
        return Fill(scratch_, pixels, source, width, height);
    }
    oldest->key = key;
    oldest->lastUsed = frame_;
    return Fill(*oldest, pixels, source, width, height);
}

void SoftwarePictures::FillRect(const DrawCommand& c, const SDL_Rect* clip) {
    SDL_RenderFlush(renderer_);
    SDL_Rect bounds{0, 0, target_->w, target_->h}, area{};
    if (clip && !SDL_IntersectRect(&bounds, clip, &bounds)) return;
    if (!SDL_IntersectRect(&c.target, &bounds, &area)) return;
    const SDL_Color k = c.color;
    auto row = [this, &area](int y) {
        return reinterpret_cast<Uint32*>(static_cast<Uint8*>(target_->pixels) +
                                         static_cast<std::ptrdiff_t>(y) * target_->pitch) +
               area.x;
    };
    if (k.a == SDL_ALPHA_OPAQUE) {
        const Uint32 colour = 0xff000000u | static_cast<Uint32>(k.r) << 16 | static_cast<Uint32>(k.g) << 8 | k.b;
        const __m128i four = _mm_set1_epi32(static_cast<int>(colour));
        for (int y = area.y; y < area.y + area.h; ++y) {
            Uint32* d = row(y);
            int i = 0;
            for (; i + 4 <= area.w; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), four);
            for (; i < area.w; ++i) d[i] = colour;
        }
        return;
    }
    // SDL's blended fill: the colour premultiplied, then colour + what is under it * (255 - a) / 255.
    const auto premultiply = [&k](Uint8 v) { return static_cast<short>(v * k.a / 255); };
    const __m128i added = _mm_set_epi16(static_cast<short>(k.a), premultiply(k.r), premultiply(k.g), premultiply(k.b),
                                        static_cast<short>(k.a), premultiply(k.r), premultiply(k.g), premultiply(k.b));
    const __m128i remaining = _mm_set1_epi16(static_cast<short>(255 - k.a));
    const __m128i zero = _mm_setzero_si128();
    const unsigned add[4] = {static_cast<unsigned>(premultiply(k.b)), static_cast<unsigned>(premultiply(k.g)),
                             static_cast<unsigned>(premultiply(k.r)), k.a};
    for (int y = area.y; y < area.y + area.h; ++y) {
        Uint32* d = row(y);
        int i = 0;
        for (; i + 4 <= area.w; i += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
            const __m128i low = _mm_add_epi16(added, DivideBy255(_mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), remaining)));
            const __m128i high = _mm_add_epi16(added, DivideBy255(_mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), remaining)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(low, high));
        }
        for (; i < area.w; ++i) {
            Uint32 out = 0;
            for (int channel = 0; channel < 4; ++channel)
                out |= ((255u - k.a) * (d[i] >> (8 * channel) & 0xff) / 255 + add[channel]) << (8 * channel);
            d[i] = out;
        }
    }
}

bool SoftwarePictures::ClipsExactly(const DrawCommand& c) const {
    const bool scaled = c.source.w != c.target.w || c.source.h != c.target.h;
    if (!scaled) return true;
    const auto kept = pictures_.find(c.texture);
    return kept != pictures_.end() && (Smooth(c.texture) || TakesReplicated(c, *kept->second));
}

bool SoftwarePictures::Replicates(const DrawCommand& c) {
    return !c.wraps && (c.source.w == c.target.w || c.source.w == 1) && (c.source.h == c.target.h || c.source.h == 1);
}

bool SoftwarePictures::DrawsInParts(const DrawCommand& c) const {
    if (!ClipsExactly(c)) return false;
    const bool stretched = c.wraps || c.source.w != c.target.w || c.source.h != c.target.h;
    if (!stretched || !Smooth(c.texture)) return true;  // unscaled, or each pixel repeated
    const Key key{c.texture, c.source.x, c.source.y, c.source.w, c.source.h, c.target.w, c.target.h};
    return std::any_of(kept_.begin(), kept_.end(), [&key](const Stretch& slot) { return slot.holds && slot.key == key; });
}

bool SoftwarePictures::Copy(const DrawCommand& c, const SDL_Rect* clip) {
    const auto kept = pictures_.find(c.texture);
    if (kept == pictures_.end()) return false;
    SDL_Surface* from = kept->second;
    SDL_Rect source = c.source;
    if (c.wraps || c.source.w != c.target.w || c.source.h != c.target.h) {
        if (!Smooth(c.texture)) return Replicates(c) && BlitReplicated(from, c, clip);
        if (from->format->BytesPerPixel != 4) return false;
        from = Stretched(c.texture, from, c.source, c.target.w, c.target.h);
        if (!from) return false;
        source = {0, 0, c.target.w, c.target.h};
    }
    // What the renderer has queued lands first.
    SDL_RenderFlush(renderer_);
    if (!c.wraps) {
        Blit(from, source, c, c.target, clip);
        return true;
    }
    ForEachWrappedPiece(c, [&](SDL_Rect part, SDL_Rect to) { Blit(from, part, c, to, clip); });
    return true;
}

void SoftwarePictures::Blit(SDL_Surface* from, SDL_Rect source, const DrawCommand& c, SDL_Rect to,
                            const SDL_Rect* clip) {
    const SDL_Rect whole{0, 0, target_->w, target_->h};
    const bool plain = c.blend == SDL_BLENDMODE_BLEND && c.color.r == 255 && c.color.g == 255 && c.color.b == 255 &&
                       c.color.a == 255;
    const bool blend = c.blend == SDL_BLENDMODE_BLEND && IsArgb8888(*target_);
    if (blend && plain && IsRgba8888(*from)) return BlendRgbaOverArgb(*from, source, *target_, to.x, to.y, clip ? *clip : whole);
    // A tint makes SDL blend with its generated blitters' sums, for either source format.
    if (blend && !plain && (IsRgba8888(*from) || IsArgb8888(*from)))
        return BlendTintedOverArgb(*from, source, *target_, to.x, to.y, clip ? *clip : whole, c.color);
    SDL_SetSurfaceColorMod(from, c.color.r, c.color.g, c.color.b);
    SDL_SetSurfaceAlphaMod(from, c.color.a);
    SDL_SetSurfaceBlendMode(from, c.blend);
    SDL_SetClipRect(target_, clip ? clip : &whole);
    SDL_BlitSurface(from, &source, target_, &to);
}

bool SoftwarePictures::TakesReplicated(const DrawCommand& c, const SDL_Surface& from) const {
    if (!Replicates(c) || c.blend != SDL_BLENDMODE_BLEND || !IsArgb8888(*target_)) return false;
    if (IsRgba8888(from)) return true;
    // SDL scales a copy lying wholly on the target with its general blitter's sums, tint or
    // none; one that does not it scales first, then blits unscaled, with other sums when
    // it has no tint: those are only done here for RGBA8888 pictures.
    return IsArgb8888(from) && (LiesWithin(c.target, {0, 0, target_->w, target_->h}) || !IsPlain(c.color));
}

bool SoftwarePictures::BlitReplicated(SDL_Surface* from, const DrawCommand& c, const SDL_Rect* clip) {
    if (!TakesReplicated(c, *from)) return false;
    const SDL_Rect whole{0, 0, target_->w, target_->h};
    const bool inside = LiesWithin(c.target, whole);
    const bool plain = IsPlain(c.color);
    const bool rgba = IsRgba8888(*from);
    SDL_RenderFlush(renderer_);
    SDL_Rect bounds = whole, area{};
    if (clip && !SDL_IntersectRect(&whole, clip, &bounds)) return true;
    if (!SDL_IntersectRect(&c.target, &bounds, &area)) return true;
    for (int y = area.y; y < area.y + area.h; ++y) {
        const int sourceRow = c.source.h == 1 ? c.source.y : c.source.y + (y - c.target.y);
        const auto* s = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(from->pixels) +
                                                        static_cast<std::ptrdiff_t>(sourceRow) * from->pitch) +
                        c.source.x;
        if (c.source.w == 1 && c.target.w != 1) {
            std::fill_n(row_.begin(), area.w, *s);
            s = row_.data();
        } else {
            s += area.x - c.target.x;
        }
        Uint32* d = reinterpret_cast<Uint32*>(static_cast<Uint8*>(target_->pixels) +
                                              static_cast<std::ptrdiff_t>(y) * target_->pitch) +
                    area.x;
        if (inside || !plain)
            BlendTintedRow(s, d, area.w, rgba, c.color);
        else
            BlendRow(s, d, area.w);
    }
    return true;
}

void SoftwarePictures::EndFrame(std::uint64_t keepFrames) {
    ++frame_;
    for (Stretch& slot : kept_)
        if (slot.holds && frame_ - slot.lastUsed > keepFrames) Empty(slot);  // its buffer stays for the next
}

}  // namespace engine::render
