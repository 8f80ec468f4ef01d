/*
 * Both functions take the outline as a span of corners in order and close it from the last corner
 * back to the first. pointInPolygon flips a flag for each edge it crosses. triangulate drops
 * collinear corners, takes the winding from the signed area and then repeatedly cuts off the first
 * ear it finds. The same cross product serves as the turn test and the containment test.
 */
#include "ui/model/polygon.hpp"

#include <cstddef>

bool pointInPolygon(std::span<const PointF> polygon, float x, float y) {
    bool inside = false;
    const std::size_t count = polygon.size();
    // j trails i, so the first step pairs the last corner with the first. An empty span skips the
    // loop and returns false.
    for (std::size_t i = 0, j = count - 1; i < count; j = i++) {
        const PointF& a = polygon[i];
        const PointF& b = polygon[j];
        // The edge counts only when its ends lie on opposite sides, so horizontal edges are
        // skipped and the division below never has a zero denominator.
        if ((a.y > y) != (b.y > y)) {
            const float crossingX = (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x;
            if (x < crossingX) {
                inside = !inside;
            }
        }
    }
    return inside;
}

namespace {

// Twice the signed area of the triangle origin, a, b, computed in double; zero means the three
// points are collinear.
double cross(const PointF& origin, const PointF& a, const PointF& b) {
    return (static_cast<double>(a.x) - origin.x) * (static_cast<double>(b.y) - origin.y) -
           (static_cast<double>(a.y) - origin.y) * (static_cast<double>(b.x) - origin.x);
}

// Inside or on the edge of the triangle a, b, c (of the given winding sign).
bool inTriangle(const PointF& p, const PointF& a, const PointF& b, const PointF& c, double sign) {
    return cross(a, b, p) * sign >= 0 && cross(b, c, p) * sign >= 0 && cross(c, a, p) * sign >= 0;
}

}  // namespace

std::vector<std::array<PointF, 3>> triangulate(std::span<const PointF> polygon) {
    std::vector<PointF> corners;
    const std::size_t count = polygon.size();
    for (std::size_t i = 0; i < count; ++i) {
        const PointF& previous = polygon[(i + count - 1) % count];
        const PointF& next = polygon[(i + 1) % count];
        // A corner on a straight line between its neighbours could never be an ear, so it is
        // dropped.
        if (cross(previous, polygon[i], next) != 0.0) {
            corners.push_back(polygon[i]);
        }
    }

    double area = 0.0;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        // A shoelace sum about (0, 0); its sign gives the winding, so either order of corners
        // works.
        area += cross(PointF{}, corners[i], corners[(i + 1) % corners.size()]);
    }
    const double sign = area < 0 ? -1.0 : 1.0;

    std::vector<std::array<PointF, 3>> triangles;
    while (corners.size() >= 3) {
        bool clipped = false;
        const std::size_t remaining = corners.size();
        for (std::size_t i = 0; i < remaining && !clipped; ++i) {
            const PointF& previous = corners[(i + remaining - 1) % remaining];
            const PointF& current = corners[i];
            const PointF& next = corners[(i + 1) % remaining];
            if (cross(previous, current, next) * sign <= 0) {
                continue;  // reflex or flat: not an ear
            }
            // A convex corner is an ear only if no other corner lies inside its triangle or on its
            // edges. Corners equal in value to one of the three are skipped.
            bool blocked = false;
            for (std::size_t k = 0; k < remaining && !blocked; ++k) {
                const PointF& other = corners[k];
                if (other == previous || other == current || other == next) {
                    continue;
                }
                blocked = inTriangle(other, previous, current, next, sign);
            }
            if (!blocked) {
                triangles.push_back({previous, current, next});
                // Each cut removes one corner, so a fully clipped polygon of n corners gives n − 2
                // triangles. The next scan starts again from the first corner.
                corners.erase(corners.begin() + static_cast<std::ptrdiff_t>(i));
                clipped = true;
            }
        }
        // A pass that finds no ear ends the work and returns the triangles found so far.
        if (!clipped) {
            break;
        }
    }
    return triangles;
}
