// The sample pictures, drawn with cairo: the forest background, the tree, the spinning leaf icon and
// the application icon. Every picture is drawn from fixed numbers and a fixed-seed generator, so each
// run gives the same pixels. Each call returns a new ARGB32 surface (premultiplied alpha).
#pragma once

#include <cairo.h>

#include <memory>

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// An upright forest: sky with sun and clouds, distant ridges, rows of firs fading into the haze, a
// meadow in front. Opaque.
Surface DrawForest(int width, int height);

// A leafy deciduous tree standing on the bottom edge, transparent around it.
Surface DrawTree(int size);

// An autumn leaf on a transparent background; finer veins only where the size has room for them.
Surface DrawLeafIcon(int size);

// The application icon: a fir on a hill under a sky, on a rounded tile, with a leaf at larger sizes.
Surface DrawAppIcon(int size);
