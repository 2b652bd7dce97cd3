// The pictures are plain vector drawings; all randomness comes from one SplitMix64 generator per
// picture with a fixed seed (std:: distributions are not the same across standard libraries).
#include "drawings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {

// Paints four pictures with cairo, each as layers laid over one another from back to front, so the
// order of the drawing calls is part of the result. Each Draw function creates a surface and a
// context, sets a scale where the helpers work in fixed units, runs the helpers, flushes, and
// hands the surface to the caller. The helpers share the context's state: source, line width, clip
// and current path stay as the previous one left them unless saved and restored. A picture's
// variation comes from the sequence of a Random, so adding or removing one draw changes all that
// is drawn from that generator afterwards.
constexpr double kPi = 3.14159265358979323846;

// Channels run from 0 to 1, as cairo takes them, and are not multiplied by alpha; alpha is passed
// separately.
struct Rgb {
  double r, g, b;
};

// Blends each channel linearly: t = 0 gives a, t = 1 gives b. t is not clamped, so callers keep it
// in that range. With a red of 0.08 towards 0.66 at t = 0.72 the result is 0.08 + 0.58 * 0.72 =
// 0.4976.
Rgb Mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Each Next() changes the state, so helpers that draw from a caller's generator take it by
// reference; a copy would repeat the same numbers.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  double Next() {  // uniform in [0, 1)
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    // A double holds 53 significant bits, so the top 53 bits of z are kept and divided by 2^53.
    // The largest result is (2^53 - 1) / 2^53, still below 1.
    return static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);
  }
  // Uses up exactly one Next(): Range(20, 32) with a Next() of 0.5 gives 26.
  double Range(double low, double high) { return low + (high - low) * Next(); }

 private:
  std::uint64_t state_;
};

struct ContextDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

// Releases only this code's reference. cairo_set_source takes one of its own, so a local Pattern
// may go out of scope while it is still the context's source.
struct PatternDeleter {
  void operator()(cairo_pattern_t* pattern) const { cairo_pattern_destroy(pattern); }
};
using Pattern = std::unique_ptr<cairo_pattern_t, PatternDeleter>;

// The new surface starts fully transparent, which the tree and the icons rely on for their
// background.
Surface NewSurface(int width, int height) {
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  // cairo reports a failure, such as a negative size, through a surface in an error state and not
  // through a null pointer, so the status has to be asked for. The surface is already owned here
  // and is released when the exception leaves.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error("cannot create a drawing surface");
  }
  return surface;
}

Context NewContext(const Surface& surface) {
  Context cr(cairo_create(surface.get()));
  cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_BEST);
  return cr;
}

// A surface of width x height pixels, drawn by `draw` on a context of its own in units of `unit`
// pixels, and flushed, so that its pixels can be read.
template <typename Draw>
Surface Drawn(int width, int height, double unit, const Draw& draw) {
  Surface surface = NewSurface(width, height);
  Context context = NewContext(surface);
  cairo_scale(context.get(), unit, unit);
  draw(context.get());
  cairo_surface_flush(surface.get());
  return surface;
}

void AddStop(const Pattern& pattern, double offset, Rgb c, double alpha = 1.0) {
  cairo_pattern_add_color_stop_rgba(pattern.get(), offset, c.r, c.g, c.b, alpha);
}

// A cairo gradient continues its end colours beyond both end points by default, so painting
// outside the line from (x0, y0) to (x1, y1) leaves no gap.
Pattern Linear(double x0, double y0, double x1, double y1) {
  return Pattern(cairo_pattern_create_linear(x0, y0, x1, y1));
}

Pattern Radial(double cx0, double cy0, double r0, double cx1, double cy1, double r1) {
  return Pattern(cairo_pattern_create_radial(cx0, cy0, r0, cx1, cy1, r1));
}

void SetColor(cairo_t* cr, Rgb c, double alpha = 1.0) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

// A soft round blob: the colour at full strength in the middle, fading out to its rim.
void SoftBlob(cairo_t* cr, double x, double y, double rx, double ry, Rgb c, double alpha, double core) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, rx, ry);
  // The gradient and the circle are both given in unit size under the translated and scaled
  // matrix, so one unit circle becomes an ellipse with radii rx and ry.
  Pattern glow = Radial(0, 0, 0, 0, 0, 1);
  AddStop(glow, 0, c, alpha);
  // Full strength reaches out to the fraction `core` of the radius; with a core of 0 this stop
  // coincides with the first and the fading starts at the centre.
  AddStop(glow, core, c, alpha);
  AddStop(glow, 1, c, 0);
  cairo_set_source(cr, glow.get());
  cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_restore(cr);
}

// ---------------------------------------------------------------- the forest

struct Point {
  double x, y;
};

// One cubic segment of an outline: control points c1, c2 and end point; starts where the last ended.
struct Curve {
  Point c1, c2, end;
};

// The outline of a fir whose trunk stands at (x, base): the right half as curves from the tip down,
// the left half its mirror image.
void FirPath(cairo_t* cr, double x, double base, double height, int tiers, Random& random) {
  const double top = base - height;
  // Foliage ends 8% of the height above the foot, which leaves a piece of trunk in sight.
  const double foliageBottom = base - 0.08 * height;
  const double halfWidth = 0.24 * height;
  const double tierHeight = (foliageBottom - top) / tiers;
  std::vector<Curve> right;
  // In these points x is the distance from the trunk's axis while y is a picture coordinate
  // growing downwards. That lets the same curves serve both halves, as x + d and x - d.
  Point at{0, top};
  for (int k = 0; k < tiers; ++k) {
    // Grows from 1 / tiers at the top to 1 at the bottom: with 4 tiers the first is 0.30 + 0.70 *
    // 0.25 = 0.475 of the half width and the last is the whole of it, before the random 12% either
    // way.
    const double f = (k + 1.0) / tiers;
    const double w = halfWidth * (0.30 + 0.70 * f) * random.Range(0.88, 1.12);
    const double tipY = top + tierHeight * (k + 1) + tierHeight * random.Range(-0.05, 0.1);
    const Point tip{w, tipY};
    right.push_back({{at.x + (tip.x - at.x) * 0.35, at.y + (tip.y - at.y) * 0.55},
                     {at.x + (tip.x - at.x) * 0.75, tip.y - tierHeight * 0.12},
                     tip});
    at = tip;
    // Between tiers the outline returns to 40% of the width and rises a little, which makes the
    // branch tips hang. The last tier instead runs in to 15% at the foliage's lower edge, so the
    // outline can close straight across.
    const Point notch =
        k + 1 < tiers ? Point{w * 0.40, tipY - tierHeight * 0.30} : Point{w * 0.15, foliageBottom};
    right.push_back(
        {{at.x - (at.x - notch.x) * 0.4, at.y}, {notch.x + (at.x - notch.x) * 0.2, notch.y}, notch});
    at = notch;
  }
  cairo_move_to(cr, x, top);
  for (const Curve& c : right)
    cairo_curve_to(cr, x + c.c1.x, c.c1.y, x + c.c2.x, c.c2.y, x + c.end.x, c.end.y);
  cairo_line_to(cr, x - at.x, at.y);
  // The left half runs bottom-up: each curve reversed and mirrored.
  for (std::size_t i = right.size(); i-- > 0;) {
    // A Curve does not store its start, so it is taken from the end of the curve before, or from
    // the treetop for the first one. Reversing a cubic also swaps its control points, hence c2
    // before c1.
    const Point start = i > 0 ? right[i - 1].end : Point{0, top};
    cairo_curve_to(cr, x - right[i].c2.x, right[i].c2.y, x - right[i].c1.x, right[i].c1.y, x - start.x,
                   start.y);
  }
  cairo_close_path(cr);
}

// A fir filled in `colour`, its sunlit right side a little lighter by `light`.
void Fir(cairo_t* cr, double x, double base, double height, Rgb colour, Rgb trunk, double light,
         Random& random) {
  // Height is in the caller's units, and the limits are exclusive: 60 gives 5 tiers, 25 gives 4.
  // The application icon draws in units of the whole picture, so its fir of 0.68 or 0.80 gets 4.
  const int tiers = height > 60 ? 6 : height > 25 ? 5 : 4;
  SetColor(cr, trunk);
  // The trunk reaches from 0.12 of the height above the base to 0.02 below it. Its top lies behind
  // the foliage, which is filled afterwards, so no gap shows between them.
  cairo_rectangle(cr, x - 0.035 * height, base - 0.12 * height, 0.07 * height, 0.14 * height);
  cairo_fill(cr);
  FirPath(cr, x, base, height, tiers, random);
  SetColor(cr, colour);
  // The outline is kept because it becomes the clip for the light below.
  cairo_fill_preserve(cr);
  if (light > 0) {
    cairo_save(cr);
    cairo_clip(cr);
    Pattern side = Linear(x - 0.1 * height, 0, x + 0.25 * height, 0);
    AddStop(side, 0, Rgb{0.75, 0.85, 0.45}, 0);
    AddStop(side, 1, Rgb{0.75, 0.85, 0.45}, light);
    cairo_set_source(cr, side.get());
    cairo_paint(cr);
    cairo_restore(cr);
  }
  // Without the light the preserved outline is still the current path, and cairo_restore would not
  // remove it either; left there, it would be joined to the next shape drawn.
  cairo_new_path(cr);
}

// A ridge line across the picture, as the sum of a few slow waves.
double Ridge(double u, double phase) {
  // The three amplitudes add up to 0.45, so the value stays between 0.10 and 1.00 and a ridge
  // never dips below its base.
  return 0.55 + 0.25 * std::sin(u * 5.1 + phase) + 0.14 * std::sin(u * 11.3 + 2.1 * phase) +
         0.06 * std::sin(u * 23.7 + 0.7 * phase);
}

void FillRidge(cairo_t* cr, double width, double height, double base, double amplitude, double phase, Rgb c) {
  cairo_move_to(cr, 0, height);
  // Running up to width + 4 puts the last point beyond the right edge even when the width is no
  // multiple of 4: for a width of 10 the points are 0, 4, 8 and 12.
  for (double x = 0; x <= width + 4; x += 4) cairo_line_to(cr, x, base - amplitude * Ridge(x / width, phase));
  cairo_line_to(cr, width + 4, height);
  cairo_close_path(cr);
  SetColor(cr, c);
  cairo_fill(cr);
}

void Sky(cairo_t* cr, double w, double h, Rgb horizon) {
  // The gradient ends at 62% of the height; everything below it gets the horizon colour. The paint
  // covers the whole surface, so the sky has to be the first layer.
  Pattern sky = Linear(0, 0, 0, 0.62 * h);
  AddStop(sky, 0, Rgb{0.24, 0.46, 0.78});
  AddStop(sky, 0.5, Rgb{0.52, 0.70, 0.90});
  AddStop(sky, 1, horizon);
  cairo_set_source(cr, sky.get());
  cairo_paint(cr);

  const Rgb sunlight{1.0, 0.94, 0.72};
  SoftBlob(cr, 0.80 * w, 0.20 * h, 0.55 * w, 0.45 * w, sunlight, 0.50, 0.0);
  SoftBlob(cr, 0.80 * w, 0.20 * h, 0.10 * w, 0.10 * w, Rgb{1.0, 0.98, 0.88}, 1.0, 0.45);

  struct Cloud {
    double x, y, size;
  };
  // Positions are fractions of the width and height, sizes fractions of the width.
  const Cloud clouds[] = {{0.18, 0.13, 0.10}, {0.46, 0.08, 0.07}, {0.60, 0.30, 0.06}, {0.30, 0.36, 0.05}};
  Random random(0xc10d5);
  for (const Cloud& cloud : clouds) {
    for (int i = 0; i < 9; ++i) {
      const double dx = random.Range(-1.6, 1.6) * cloud.size * w;
      const double dy = random.Range(-0.25, 0.25) * cloud.size * w;
      // Puffs shrink with their distance from the cloud's middle. At the largest offset, 1.6
      // sizes, the factor is 1 - 1.6 / 2.2, about 0.27, so the radius stays positive.
      const double r =
          random.Range(0.5, 0.9) * cloud.size * w * (1.0 - std::abs(dx) / (2.2 * cloud.size * w));
      SoftBlob(cr, cloud.x * w + dx, cloud.y * h + dy, r * 1.3, r * 0.6, Rgb{1, 1, 1}, 0.55, 0.3);
    }
  }
}

// Rows of firs, far to near: each row's floor is filled first, trees stand on it, and a band of haze
// lies over the foot of every row but the nearest.
void FirRows(cairo_t* cr, double w, double h, Rgb haze) {
  struct Row {
    double baseline, treeHeight, spacing, fade;
  };
  const Row rows[] = {
      {0.555, 0.055, 0.016, 0.72}, {0.600, 0.090, 0.026, 0.55}, {0.650, 0.135, 0.040, 0.36},
      {0.705, 0.200, 0.058, 0.16}, {0.735, 0.300, 0.120, 0.04},
  };
  const Rgb firGreen{0.08, 0.26, 0.14};
  const Rgb trunkBrown{0.15, 0.10, 0.06};
  Random random(0xf125);
  int index = 0;
  for (const Row& row : rows) {
    const Rgb rowColour = Mix(firGreen, haze, row.fade);
    const double base = row.baseline * h;
    const double treeHeight = row.treeHeight * h;
    const bool nearest = ++index == static_cast<int>(std::size(rows));
    if (!nearest) {
      cairo_move_to(cr, 0, h);
      for (double x = 0; x <= w + 4; x += 4) {
        cairo_line_to(cr, x,
                      base - 0.22 * treeHeight * (1.0 + 0.3 * std::sin(x / w * 9.0 + row.baseline * 40)));
      }
      cairo_line_to(cr, w + 4, h);
      cairo_close_path(cr);
      SetColor(cr, rowColour);
      cairo_fill(cr);
    }
    // The nearest row keeps a clearing in the middle, where the tree of the scene stands.
    for (double x = -row.spacing * w * random.Next(); x < w + row.spacing * w;
         x += row.spacing * w * random.Range(0.7, 1.3)) {
      if (nearest && x > 0.12 * w && x < 0.86 * w) continue;
      const double shade = random.Range(-0.04, 0.04);
      const Rgb colour =
          Mix(Rgb{firGreen.r + shade, firGreen.g + shade * 1.5, firGreen.b + shade}, haze, row.fade);
      // Drawn one after the other, in this order: a function's arguments are evaluated in an order of
      // the compiler's choosing, which differs between architectures (arm64 and s390x took these two
      // the other way round, and placed every fir otherwise).
      const double height = treeHeight * random.Range(0.75, 1.25);
      const double jitter = random.Range(-0.012, 0.012) * h;
      Fir(cr, x, base + jitter, height, colour, Mix(trunkBrown, haze, row.fade), 0.22 * (1.0 - row.fade),
          random);
    }
    if (!nearest) {
      Pattern mist = Linear(0, base - 0.9 * treeHeight, 0, base + 0.02 * h);
      AddStop(mist, 0, haze, 0);
      AddStop(mist, 1, haze, 0.55);
      cairo_set_source(cr, mist.get());
      cairo_rectangle(cr, 0, base - 0.9 * treeHeight, w, 0.9 * treeHeight + 0.02 * h);
      cairo_fill(cr);
    }
  }
}

void Meadow(cairo_t* cr, double w, double h) {
  // The meadow's upper edge, between 0.688 and 0.712 of the height. The outline and the tufts both
  // use it, so the grass follows the same wave.
  auto edge = [&](double x) { return 0.700 * h + 0.012 * h * std::sin(x / w * 5.0 + 0.8); };
  cairo_move_to(cr, 0, h);
  for (double x = 0; x <= w + 4; x += 4) cairo_line_to(cr, x, edge(x));
  cairo_line_to(cr, w + 4, h);
  cairo_close_path(cr);
  Pattern grass = Linear(0, 0.69 * h, 0, h);
  AddStop(grass, 0, Rgb{0.50, 0.64, 0.26});
  AddStop(grass, 0.35, Rgb{0.40, 0.57, 0.19});
  AddStop(grass, 1, Rgb{0.24, 0.40, 0.11});
  cairo_set_source(cr, grass.get());
  cairo_fill(cr);
  SoftBlob(cr, 0.62 * w, 0.80 * h, 0.45 * w, 0.10 * h, Rgb{0.85, 0.88, 0.45}, 0.25, 0.2);

  Random random(0x9a55);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (int i = 0; i < 1400; ++i) {
    const double depth = std::pow(random.Next(), 0.7);  // more tufts, and bigger ones, nearer the front
    const double x = random.Range(-5, w + 5);
    // At depth 0 a tuft is rooted 4 units below the edge; at depth 1 it is rooted 4 units below
    // the picture, so the front is covered down to the last row.
    const double y = edge(x) + 4 + depth * (h - edge(x));
    const double length = 2.0 + 11.0 * depth * random.Range(0.6, 1.2);
    const Rgb colour = Mix(Rgb{0.20, 0.36, 0.09}, Rgb{0.66, 0.78, 0.32}, random.Next());
    SetColor(cr, colour, 0.8);
    cairo_set_line_width(cr, 0.6 + 0.9 * depth);
    for (int blade = -1; blade <= 1; ++blade) {
      const double lean = blade * 0.35 + random.Range(-0.2, 0.2);
      cairo_move_to(cr, x + blade * 0.8, y);
      cairo_curve_to(cr, x + blade, y - length * 0.5, x + lean * length * 0.6, y - length * 0.8,
                     x + lean * length, y - length);
      cairo_stroke(cr);
    }
  }
  const Rgb blossoms[] = {{1.0, 1.0, 0.95}, {1.0, 0.85, 0.25}, {0.78, 0.62, 0.95}};
  for (int i = 0; i < 70; ++i) {
    const double x = random.Range(0, w);
    const double y = random.Range(0.78, 0.99) * h;
    // Blossoms grow towards the front: y at 0.78 of the height gives a radius of 0.8, y at 0.99
    // gives 2.4.
    const double r = 0.8 + 1.6 * (y / h - 0.78) / 0.21;
    SetColor(cr, blossoms[i % 3], 0.9);
    cairo_arc(cr, x, y, r, 0, 2 * kPi);
    cairo_fill(cr);
  }
}

// ---------------------------------------------------------------- the tree

struct Blob {
  double x, y, r;
};

// All coordinates of the tree are on a grid of 256 by 256, which DrawTree scales to the wanted
// size. The trunk's flat top at y = 140 is hidden by the crown drawn over it.
void TreeTrunk(cairo_t* cr) {
  cairo_move_to(cr, 100, 256);
  cairo_curve_to(cr, 112, 246, 117, 232, 118, 210);
  cairo_line_to(cr, 120, 140);
  cairo_line_to(cr, 137, 140);
  cairo_line_to(cr, 139, 210);
  cairo_curve_to(cr, 140, 232, 146, 246, 158, 256);
  cairo_close_path(cr);
  Pattern bark = Linear(104, 0, 154, 0);
  AddStop(bark, 0, Rgb{0.24, 0.15, 0.08});
  AddStop(bark, 0.35, Rgb{0.40, 0.27, 0.15});
  AddStop(bark, 0.62, Rgb{0.56, 0.40, 0.24});
  AddStop(bark, 1, Rgb{0.26, 0.16, 0.08});
  cairo_set_source(cr, bark.get());
  cairo_fill(cr);

  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // Each row is a start point on the trunk and an end point in the crown. The control points lie
  // straight above the start and straight below the end, so a branch leaves and arrives upright.
  const double branches[][4] = {{124, 175, 86, 118}, {133, 165, 174, 112}, {128, 160, 124, 86}};
  for (const auto& b : branches) {
    cairo_set_line_width(cr, 9);
    SetColor(cr, Rgb{0.33, 0.21, 0.11});
    cairo_move_to(cr, b[0], b[1]);
    cairo_curve_to(cr, b[0], b[1] - 25, b[2], b[3] + 20, b[2], b[3]);
    cairo_stroke(cr);
  }
  SetColor(cr, Rgb{0.18, 0.11, 0.05}, 0.45);
  cairo_set_line_width(cr, 1.2);
  const double lines[][2] = {{123, 238}, {129, 250}, {134, 230}, {126, 200}, {131, 185}};
  for (const auto& l : lines) {
    cairo_move_to(cr, l[0], l[1]);
    cairo_curve_to(cr, l[0] - 1, l[1] - 10, l[0] + 1, l[1] - 18, l[0], l[1] - 28);
    cairo_stroke(cr);
  }
}

// Only adds the circles to the current path; the caller fills it or clips to it.
void CrownPath(cairo_t* cr, const std::vector<Blob>& blobs, double grow) {
  for (const Blob& b : blobs) {
    // Without a new sub-path, cairo_arc would draw a line from the end of the previous circle to
    // the start of this one.
    cairo_new_sub_path(cr);
    cairo_arc(cr, b.x, b.y, b.r + grow, 0, 2 * kPi);
  }
}

void TreeCrown(cairo_t* cr) {
  Random random(0x7ee);
  std::vector<Blob> outline;
  for (int i = 0; i < 36; ++i) {
    const double angle = random.Range(0, 2 * kPi);
    // The square root spreads the centres evenly over the ellipse's area; a plain uniform radius
    // would crowd them in the middle.
    const double reach = std::sqrt(random.Next());
    outline.push_back(
        {128 + 84 * reach * std::cos(angle), 96 + 60 * reach * std::sin(angle), random.Range(20, 32)});
  }
  const Rgb dark{0.07, 0.22, 0.07}, middle{0.19, 0.44, 0.13}, light{0.52, 0.74, 0.25};
  // With the winding rule, overlapping circles that run the same way fill as one shape; the
  // even-odd rule would leave holes where two overlap.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  CrownPath(cr, outline, 2.0);
  SetColor(cr, dark);
  cairo_fill(cr);

  // Leaf clusters inside the outline, lower ones first so that the upper ones, lit from above,
  // overlap them. Light comes from the upper right.
  std::vector<Blob> clusters;
  // Candidates outside the outline are thrown away, so the number of draws depends on the outline.
  // Braces evaluate their values from left to right, which fixes the order of the three draws.
  while (clusters.size() < 340) {
    const Blob c{random.Range(30, 226), random.Range(8, 184), random.Range(7, 12)};
    const bool inside = std::any_of(outline.begin(), outline.end(), [&](const Blob& b) {
      // A cluster may stick out of its circle by less than 0.4 of its own radius: with radii 20
      // and 10 the centres are less than 14 apart, so it reaches less than 24. The clip below
      // trims the excess.
      return std::hypot(c.x - b.x, c.y - b.y) < b.r - 0.6 * c.r;
    });
    if (inside) clusters.push_back(c);
  }
  std::sort(clusters.begin(), clusters.end(), [](const Blob& a, const Blob& b) { return a.y > b.y; });
  cairo_save(cr);
  // The clip is the outline without the 2 units added to the dark fill, so a dark rim of that
  // width stays around the crown.
  CrownPath(cr, outline, 0);
  cairo_clip(cr);
  for (const Blob& c : clusters) {
    // 0.5 at the crown's centre (128, 96), rising to the right and upwards: (228, 96) gives 0.95
    // and (128, 171) gives 0.05 before the random part. That part can leave the range, hence the
    // clamp.
    const double sun =
        std::clamp(0.5 + 0.45 * ((c.x - 128) / 100 - (c.y - 96) / 75) + random.Range(-0.2, 0.2), 0.0, 1.0);
    // Both halves meet at the middle green when sun is 0.5. Above that the blend goes only to 0.8
    // at full sun, leaving the pure light green to the single leaves.
    const Rgb body =
        sun < 0.5 ? Mix(Mix(dark, middle, 0.5), middle, sun * 2) : Mix(middle, light, (sun - 0.5) * 1.6);
    // The highlight's focus is moved towards the light by about 0.46 of the radius, which keeps it
    // inside the cluster.
    Pattern shade = Radial(c.x + 0.3 * c.r, c.y - 0.35 * c.r, 0, c.x, c.y, c.r);
    AddStop(shade, 0, Mix(body, Rgb{0.85, 0.92, 0.45}, 0.25 * sun));
    AddStop(shade, 0.6, body);
    AddStop(shade, 1, Mix(body, dark, 0.55));
    cairo_set_source(cr, shade.get());
    cairo_arc(cr, c.x, c.y, c.r, 0, 2 * kPi);
    cairo_fill(cr);
  }
  // Single leaves glinting on the sunny side.
  for (int i = 0; i < 500; ++i) {
    const double x = random.Range(20, 236);
    const double y = random.Range(6, 190);
    const double sun = 0.5 + 0.45 * ((x - 128) / 100 - (y - 96) / 75);
    // Keeps a leaf with a probability equal to sun. The value is not clamped here: at or below 0
    // practically no leaf is kept, from 1 upwards every one is.
    if (random.Next() > sun) continue;
    SetColor(cr, Mix(light, Rgb{0.80, 0.90, 0.45}, random.Next()), 0.5);
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, random.Range(0, kPi));
    cairo_scale(cr, 1.0, 0.55);
    cairo_arc(cr, 0, 0, random.Range(1.2, 2.4), 0, 2 * kPi);
    // Path points are stored already transformed, so the turned and flattened ellipse survives the
    // restore and is filled under the normal matrix.
    cairo_restore(cr);
    cairo_fill(cr);
  }
  // Darkens the lower part of the crown. The paint reaches no further than the leaves because the
  // clip set before the clusters is still in force.
  Pattern underside = Linear(0, 110, 0, 190);
  AddStop(underside, 0, dark, 0);
  AddStop(underside, 1, dark, 0.5);
  cairo_set_source(cr, underside.get());
  cairo_paint(cr);
  cairo_restore(cr);
}

void GrassAtFoot(cairo_t* cr) {
  Random random(0x6a55);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, 1.4);
  for (int i = 0; i < 60; ++i) {
    const double x = 128 + random.Range(-58, 58);
    // Blades get shorter away from the trunk: 58 units out, the factor is 1 - 58 / 80 = 0.275.
    // They are rooted at y = 257, just below the picture, so no gap shows at the bottom.
    const double length = random.Range(5, 13) * (1.0 - std::abs(x - 128) / 80);
    const double lean = random.Range(-0.5, 0.5) * length;
    SetColor(cr, Mix(Rgb{0.18, 0.38, 0.10}, Rgb{0.55, 0.74, 0.26}, random.Next()));
    cairo_move_to(cr, x, 257);
    cairo_curve_to(cr, x, 257 - length * 0.5, x + lean * 0.5, 256 - length * 0.9, x + lean, 256 - length);
    cairo_stroke(cr);
  }
}

// ---------------------------------------------------------------- the icons

// The leaf in unit coordinates: stem at the lower left, tip at the upper right.
void LeafOutline(cairo_t* cr) {
  cairo_move_to(cr, 0, 0);
  cairo_curve_to(cr, 0.10, -0.30, 0.55, -0.36, 1.0, 0);
  cairo_curve_to(cr, 0.55, 0.36, 0.10, 0.30, 0, 0);
  cairo_close_path(cr);
}

// Draws the leaf with its base at (x, y), `length` long, pointing up and to the right; `size` is the
// picture's size in pixels and decides how much detail fits.
void Leaf(cairo_t* cr, double x, double y, double length, double pixelsPerUnit) {
  const double pixelLength = length * pixelsPerUnit;
  const double pixel = 1.0 / (length * pixelsPerUnit);  // one pixel in leaf units
  cairo_save(cr);
  cairo_translate(cr, x, y);
  // With y growing downwards a negative angle turns the leaf's axis from pointing right to
  // pointing up and right.
  cairo_rotate(cr, -kPi / 4);
  cairo_scale(cr, length, length);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);

  const Rgb outline{0.45, 0.10, 0.02};
  SetColor(cr, outline);
  // Line widths are in leaf units with a minimum in pixels, so lines do not vanish in small
  // pictures. For the 16 pixel leaf icon one pixel is 1 / 13.44 = 0.074 units, so 1.6 pixels,
  // 0.119, wins over 0.06.
  cairo_set_line_width(cr, std::max(0.06, 1.6 * pixel));
  cairo_move_to(cr, -0.16, 0);
  cairo_line_to(cr, 0.05, 0);
  cairo_stroke(cr);

  LeafOutline(cr);
  Pattern body = Linear(0, 0, 1, 0);
  AddStop(body, 0, Rgb{0.86, 0.20, 0.05});
  AddStop(body, 0.5, Rgb{0.98, 0.52, 0.08});
  AddStop(body, 1, Rgb{1.0, 0.84, 0.20});
  cairo_set_source(cr, body.get());
  cairo_fill_preserve(cr);
  cairo_save(cr);
  cairo_clip_preserve(cr);
  SetColor(cr, Rgb{1, 1, 0.8}, 0.22);  // the upper half catches the light
  cairo_rectangle(cr, 0, -0.5, 1, 0.5);
  cairo_fill(cr);
  cairo_restore(cr);

  const double veinWidth = std::max(0.03, 1.0 * pixel);
  SetColor(cr, Rgb{0.62, 0.16, 0.03}, 0.85);
  cairo_set_line_width(cr, veinWidth);
  cairo_move_to(cr, 0.02, 0);
  cairo_line_to(cr, 0.88, 0);
  cairo_stroke(cr);
  // The leaf icon's leaf is 0.84 of its size: 48 pixels give a length of 40.32 and 4 pairs of side
  // veins, 32 give 26.88 and 3, and 16 give 13.44 and only the middle vein.
  const int pairs = pixelLength >= 40 ? 4 : pixelLength >= 20 ? 3 : 0;
  for (int i = 0; i < pairs; ++i) {
    const double start = 0.14 + 0.66 * i / pairs;
    const double reach = 0.22 * (1.0 - 0.6 * i / pairs);
    for (int side = -1; side <= 1; side += 2) {
      cairo_move_to(cr, start, 0);
      cairo_curve_to(cr, start + 0.06, side * reach * 0.5, start + 0.12, side * reach * 0.85, start + 0.2,
                     side * reach);
      cairo_stroke(cr);
    }
  }

  // The outline is built again because the fills and strokes before have used up the path.
  // Stroking it last puts it over the ends of the veins.
  LeafOutline(cr);
  SetColor(cr, outline);
  cairo_set_line_width(cr, std::max(0.025, (pixelLength >= 20 ? 1.3 : 1.0) * pixel));
  cairo_stroke(cr);
  cairo_restore(cr);
}

// cairo joins the four corner arcs with straight lines by itself, so the sides need no calls. r
// may be at most half the shorter side, or the corners would overlap.
void RoundedRectangle(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

}  // namespace

Surface DrawForest(int width, int height) {
  return Drawn(width, height, 1, [&](cairo_t* cr) {
    const double w = width, h = height;
    const Rgb horizon{0.90, 0.91, 0.84};
    const Rgb haze{0.66, 0.77, 0.82};
    Sky(cr, w, h, horizon);
    FillRidge(cr, w, h, 0.530 * h, 0.15 * h, 0.4, Mix(Rgb{0.48, 0.58, 0.72}, horizon, 0.40));
    FillRidge(cr, w, h, 0.560 * h, 0.10 * h, 2.9, Mix(Rgb{0.38, 0.52, 0.60}, horizon, 0.28));
    FirRows(cr, w, h, haze);
    Meadow(cr, w, h);

    Pattern vignette = Radial(0.5 * w, 0.45 * h, 0.35 * w, 0.5 * w, 0.45 * h, 0.85 * w);
    AddStop(vignette, 0, Rgb{0, 0.05, 0.02}, 0);
    AddStop(vignette, 1, Rgb{0, 0.05, 0.02}, 0.35);
    cairo_set_source(cr, vignette.get());
    cairo_paint(cr);
  });
}

Surface DrawTree(int size) {
  return Drawn(size, size, size / 256.0, [&](cairo_t* cr) {
    SoftBlob(cr, 128, 254, 86, 11, Rgb{0.05, 0.10, 0.02}, 0.45, 0.3);
    TreeTrunk(cr);
    TreeCrown(cr);
    GrassAtFoot(cr);
  });
}

Surface DrawLeafIcon(int size) {
  return Drawn(size, size, size, [&](cairo_t* cr) { Leaf(cr, 0.22, 0.78, 0.84, size); });
}

Surface DrawAppIcon(int size) {
  return Drawn(size, size, size, [&](cairo_t* cr) {
    const double pixel = 1.0 / size;
    const double inset = size >= 48 ? 0.06 : 0.0;
    const double tile = 1.0 - 2 * inset;

    RoundedRectangle(cr, inset, inset, tile, tile, 0.22 * tile);
    cairo_save(cr);
    cairo_clip_preserve(cr);
    Pattern sky = Linear(0, inset, 0, 0.7);
    AddStop(sky, 0, Rgb{0.22, 0.48, 0.82});
    AddStop(sky, 1, Rgb{0.82, 0.91, 0.95});
    cairo_set_source(cr, sky.get());
    cairo_fill(cr);
    if (size >= 48) SoftBlob(cr, 0.30, 0.28, 0.22, 0.22, Rgb{1.0, 0.95, 0.75}, 0.7, 0.25);

    cairo_move_to(cr, 0, 1);
    cairo_line_to(cr, 0, 0.70);
    cairo_curve_to(cr, 0.30, 0.60, 0.65, 0.62, 1, 0.68);
    cairo_line_to(cr, 1, 1);
    cairo_close_path(cr);
    Pattern hill = Linear(0, 0.6, 0, 1);
    AddStop(hill, 0, Rgb{0.46, 0.70, 0.24});
    AddStop(hill, 1, Rgb{0.20, 0.44, 0.12});
    cairo_set_source(cr, hill.get());
    cairo_fill(cr);

    // Small sizes get a broader, taller fir and no leaf, so the fir still reads at 16 pixels.
    Random random(0x1c0);
    const bool small = size < 48;
    const double firX = small ? 0.5 : 0.40;
    cairo_translate(cr, firX, 0);
    cairo_scale(cr, small ? 1.3 : 1.0, 1.0);
    Fir(cr, 0, small ? 0.92 : 0.86, small ? 0.80 : 0.68, Rgb{0.06, 0.30, 0.14}, Rgb{0.30, 0.18, 0.08}, 0.35,
        random);
    cairo_restore(cr);

    if (!small) Leaf(cr, 0.60, 0.44, 0.32, size);

    RoundedRectangle(cr, inset + 0.5 * pixel, inset + 0.5 * pixel, tile - pixel, tile - pixel, 0.22 * tile);
    SetColor(cr, Rgb{0.05, 0.16, 0.30}, 0.55);
    cairo_set_line_width(cr, pixel);
    cairo_stroke(cr);
  });
}
