#pragma once
// Polygon arithmetic for the drop-down menu's outline, which is not convex:
// the even-odd point test used for hit-testing and the ear-clipping
// triangulation used to fill it. Pure functions, no drawing.

#include <array>
#include <span>
#include <vector>

#include "ui/model/geometry.hpp"

// Even-odd crossing rule with a horizontal ray: an edge counts when exactly
// one of its ends lies below the point's y and the point lies left of the
// edge's crossing.
bool pointInPolygon(std::span<const PointF> polygon, float x, float y);

// Triangles covering a simple polygon (either winding), three corners each.
// Collinear corners are dropped first; a degenerate polygon gives what could
// be clipped before it degenerated.
std::vector<std::array<PointF, 3>> triangulate(std::span<const PointF> polygon);
