/*
 * Works out a movie's displayed width and height from the /W and /H fractions. It then sorts each
 * axis's stretch into a surface flag. When the result is exactly double on one or both axes, it
 * picks a decoder doubling mode instead and clears the stretch flags. size_movie runs this with
 * the settings' requests and then pins both requests to the computed pixels.
 */
#include "player/display_size.h"

#include <algorithm>
#include <limits>

#include "player/player_flags.h"

namespace player {

namespace {

// Keeps an int64 result in the range 0 to INT32_MAX, so overflowing products and negative
// quotients cannot wrap.
int32_t clamp_size(int64_t size) {
  return static_cast<int32_t>(std::clamp<int64_t>(size, 0, std::numeric_limits<int32_t>::max()));
}

// The fraction {-1, 1} asks for the screen's size on that axis.
bool is_screen_request(Fraction request) { return request.numerator == -1 && request.denominator == 1; }

// A zero numerator or denominator keeps the movie's size. A positive numerator gives pixels, so
// {640, 1} gives 640. Any other negative numerator scales the movie, so {-3, 2} on a 320-wide
// movie gives 320 * 3 / 2 = 480.
int32_t target_size(Fraction request, int32_t movie, int32_t screen) {
  int64_t a = request.numerator, c = request.denominator;
  if (a == 0 || c == 0) return movie;
  if (a > 0) return clamp_size(a / c);
  if (is_screen_request(request)) return screen;
  return clamp_size(int64_t{movie} * -a / c);
}

// The four surface flags for one axis, one per kind of stretch.
struct StretchClasses {
  uint32_t enlarge_by_multiple, shrink_by_divisor, enlarge, shrink;
};
constexpr StretchClasses kWidthClasses = {kSurfaceWidthEnlargeByMultiple, kSurfaceWidthShrinkByDivisor,
                                          kSurfaceWidthEnlarge, kSurfaceWidthShrink};
constexpr StretchClasses kHeightClasses = {kSurfaceHeightEnlargeByMultiple, kSurfaceHeightShrinkByDivisor,
                                           kSurfaceHeightEnlarge, kSurfaceHeightShrink};

// A size of 0 divides nothing: it counts as a plain enlargement or shrink.
uint32_t stretch_class(int32_t target, int32_t movie, const StretchClasses& classes) {
  if (target == movie) return 0;
  // For a 320-pixel movie, targets of 640 or 960 count as enlargement by a multiple, while 480 is
  // a plain enlargement.
  if (movie > 0 && target > movie && target % movie == 0) return classes.enlarge_by_multiple;
  // For a 320-pixel movie, 160 counts as shrinking by a divisor, while 200 is a plain shrink.
  if (target > 0 && target < movie && movie % target == 0) return classes.shrink_by_divisor;
  return target > movie ? classes.enlarge : classes.shrink;
}

}  // namespace

DisplaySize display_size(int32_t movie_width, int32_t movie_height, bool movie_has_scaling_mode,
                         Fraction width_request, Fraction height_request, int32_t screen_width,
                         int32_t screen_height) {
  DisplaySize size;
  // For example, a 400 x 200 movie on a 1024 x 768 screen gives width 400 * 768 / 200 = 1536,
  // which is too wide. So the width becomes 1024 and the height 200 * 1024 / 400 = 512.
  if (is_screen_request(width_request) && is_screen_request(height_request) && movie_width > 0 &&
      movie_height > 0) {
    // Fill the screen keeping the picture's shape.
    int64_t width = int64_t{movie_width} * screen_height / movie_height;
    if (width > screen_width) {
      size.width = screen_width;
      size.height = clamp_size(int64_t{movie_height} * screen_width / movie_width);
    } else {
      size.width = clamp_size(width);
      size.height = screen_height;
    }
  } else {
    size.width = target_size(width_request, movie_width, screen_width);
    size.height = target_size(height_request, movie_height, screen_height);
  }
  size.stretch_flags = stretch_class(size.width, movie_width, kWidthClasses) |
                       stretch_class(size.height, movie_height, kHeightClasses);

  // For a 320 x 240 movie, 320 x 480 picks height doubling, 640 x 240 picks width doubling and 640
  // x 480 picks both.
  if (!movie_has_scaling_mode && movie_width > 0 && movie_height > 0) {
    int64_t w = movie_width, h = movie_height;
    if (size.width == w && size.height == 2 * h) size.doubling_mode = kScalingHeightDoubled;
    else if (size.width == 2 * w && size.height == h) size.doubling_mode = kScalingWidthDoubled;
    else if (size.width == 2 * w && size.height == 2 * h) size.doubling_mode = kScalingBothDoubled;
    // The decoder already produces the doubled size, so the surface must not stretch it again.
    if (size.doubling_mode != 0) size.stretch_flags = 0;
  }
  return size;
}

DisplaySize size_movie(int32_t movie_width, int32_t movie_height, bool movie_has_scaling_mode,
                       PlayerSettings* settings) {
  DisplaySize size = display_size(movie_width, movie_height, movie_has_scaling_mode, settings->width_request,
                                  settings->height_request, settings->screen_width, settings->screen_height);
  Fraction none{};
  // Only when /W or /H was given do both requests become plain pixel fractions {size, 1}.
  if (!(settings->width_request == none && settings->height_request == none)) {
    settings->width_request = {size.width, 1};
    settings->height_request = {size.height, 1};
  }
  return size;
}

}  // namespace player
