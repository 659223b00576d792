// The player figure: its posed body and the ray tracing of it.
#include "tools/gen/figure.h"

#include <algorithm>
#include <cmath>

namespace {

// Builds a figure from simple solids and finds its visible surface by stepping rays through a
// distance function. MakePose turns a frame number into joint positions, Body returns the distance
// from a point to the nearest solid and names its part, and TraceFigure calls Body repeatedly
// along one ray per sample. The pose is built once per call and then only read. Rays live in the
// camera frame while Body works in the figure's own frame, so points are turned before each query
// and normals are turned back.
struct V3
{
    double x, y, z;
};
// clang-format off
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Len(V3 a) { return std::sqrt(Dot(a, a)); }
// clang-format on

enum Part
{
    SKIN,
    HAIR,
    SHIRT,
    TROUSERS,
    SHOES,
    PACK,
    PART_COUNT
};
// Indexed by Part, so the rows must keep the order of the enum.
const uint8_t kColour[PART_COUNT][3] = {
    {255, 204, 153}, {102, 51, 0}, {204, 51, 51}, {51, 51, 153}, {51, 25, 0}, {153, 102, 51},
};

// Clamping t to the segment gives the round ends. The points a and b must differ, or the division
// is 0 / 0.
double Capsule(V3 p, V3 a, V3 b, double r)
{
    V3 pa = p - a, ba = b - a;
    double t = std::clamp(Dot(pa, ba) / Dot(ba, ba), 0.0, 1.0);
    return Len(pa - ba * t) - r;
}

double RoundBox(V3 p, V3 c, V3 half, double r)
{
    V3 q = {std::fabs(p.x - c.x) - half.x, std::fabs(p.y - c.y) - half.y, std::fabs(p.z - c.z) - half.z};
    V3 m = {std::max(q.x, 0.0), std::max(q.y, 0.0), std::max(q.z, 0.0)};
    return Len(m) + std::min(std::max(q.x, std::max(q.y, q.z)), 0.0) - r;
}

// Body in its own frame: feet on z = 0, facing +x, world units.
struct Pose
{
    V3 hip[2], knee[2], ankle[2], toe[2];
    V3 shoulder[2], elbow[2], hand[2];
    // Already included in the joints; kept so that Body can raise the torso, pack and head by the
    // same amount.
    double lift;
};

Pose MakePose(int walk_frame)
{
    Pose p;
    // Half a step of offset: no frame has both legs side by side.
    double phase = walk_frame < 0 ? 0 : 2 * M_PI * (walk_frame + 0.5) / 8.0;
    // Zero here cancels swing, bend and arm together, which leaves the limbs straight for
    // standing.
    double amp = walk_frame < 0 ? 0 : 1.0;
    p.lift = walk_frame < 0 ? 0 : 0.1 * std::fabs(std::cos(phase));
    for (int s = 0; s < 2; s++)
    {
        double side = s == 0 ? 1 : -1;  // left leg +y
        // The s * M_PI term puts the legs in opposite phase. In frame 0 the phase is 22.5 degrees,
        // so the left leg swings by about +0.21 radians, forward, and the right by -0.21.
        double swing = amp * 0.55 * std::sin(phase + s * M_PI);
        double bend = amp * 0.5 * std::max(0.0, -std::cos(phase + s * M_PI));  // knee bends on the back swing
        V3 hip = {0, 0.33 * side, 2.45 + p.lift};
        V3 knee = hip + V3{std::sin(swing) * 1.15, 0, -std::cos(swing) * 1.15};
        double shin = swing - bend;
        V3 ankle = knee + V3{std::sin(shin) * 1.1, 0, -std::cos(shin) * 1.1};
        // Standing, 2.45 - 1.15 - 1.1 gives exactly this height, so hip height and bone lengths
        // have to change together.
        if (ankle.z < 0.2)
            ankle.z = 0.2;
        p.hip[s] = hip, p.knee[s] = knee, p.ankle[s] = ankle;
        p.toe[s] = ankle + V3{0.35, 0, -0.05};
        // The minus sign swings an arm against the leg on its own side.
        double arm = -amp * 0.6 * std::sin(phase + s * M_PI);
        V3 sh = {0, 0.78 * side, 3.95 + p.lift};
        V3 el = sh + V3{std::sin(arm) * 0.8, 0.06 * side, -std::cos(arm) * 0.8};
        V3 ha = el + V3{std::sin(arm + 0.3 * amp) * 0.75, 0, -std::cos(arm + 0.3 * amp) * 0.75};
        p.shoulder[s] = sh, p.elbow[s] = el, p.hand[s] = ha;
    }
    return p;
}

double Body(const Pose& p, V3 q, Part* part)
{
    // Larger than real distances here, so the first take also sets *part. On a tie the earlier
    // part stays.
    double best = 1e9;
    auto take = [&](double d, Part k) {
        if (d < best)
            best = d, *part = k;
    };
    for (int s = 0; s < 2; s++)
    {
        take(Capsule(q, p.hip[s], p.knee[s], 0.24), TROUSERS);
        take(Capsule(q, p.knee[s], p.ankle[s], 0.21), TROUSERS);
        take(Capsule(q, p.ankle[s], p.toe[s], 0.19), SHOES);
        take(Capsule(q, p.shoulder[s], p.elbow[s], 0.18), SHIRT);
        take(Capsule(q, p.elbow[s], p.hand[s], 0.16), SKIN);
    }
    take(RoundBox(q, {0, 0, 3.25 + p.lift}, {0.22, 0.5, 0.72}, 0.16), SHIRT);
    take(RoundBox(q, {-0.42, 0, 3.35 + p.lift}, {0.16, 0.36, 0.45}, 0.08), PACK);
    V3 head = {0.04, 0, 4.62 + p.lift};
    // Handled outside take because the part depends on where q lies on the head, not just on which
    // solid is nearest.
    double dh = Len(q - head) - 0.46;
    if (dh < best)
    {
        best = dh;
        // Hair covers the crown and the back of the head; the face looks forward.
        V3 rel = q - head;
        *part = (rel.z > 0.12 || rel.x < -0.08) ? HAIR : SKIN;
    }
    return best;
}

}  // namespace

std::vector<FigureSample> TraceFigure(int w, int h, int facing, int walk_frame)
{
    std::vector<FigureSample> out((size_t)w * h);
    Pose pose = MakePose(walk_frame);
    // Facing in the camera frame (x' right, y' away from the camera).
    double theta = (facing * 45.0 - 90.0) * M_PI / 180.0;
    // Direction 0 gives -90 degrees, which turns the body's +x to camera -y, towards the viewer;
    // direction 2 gives 0 and faces right.
    double ct = std::cos(theta), st = std::sin(theta);
    const double s30 = 0.5, c30 = 0.8660254037844387;
    V3 light = V3{-0.45, -0.65, 0.62} * (1.0 / Len(V3{-0.45, -0.65, 0.62}));  // camera frame
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++)
        {
            // Orthographic ray through the sample centre: 3 samples per world
            // unit across, screen up mixes depth and height as the game's view.
            double a = (i + 0.5 - w / 2.0) / 3.0, b = (j + 0.5 - 2.0) / 3.0;
            V3 origin = {a, b * s30, b * c30};
            // Unit length, so t is a distance in world units, and perpendicular to the plane of
            // the origins.
            V3 dir = {0, c30, -s30};
            auto local = [&](V3 c) { return V3{ct * c.x + st * c.y, -st * c.x + ct * c.y, c.z}; };
            // That plane passes through the feet, so the march has to start at a negative t to
            // begin in front of the body.
            double t = -9;
            Part part = SKIN;
            bool hit = false;
            for (int k = 0; k < 160 && t < 9; k++)
            {
                // The distance to the nearest solid is a step that cannot jump over a surface.
                // Each call overwrites part, so after a hit it names the solid that was reached.
                double d = Body(pose, local(origin + dir * t), &part);
                if (d < 0.004)
                {
                    hit = true;
                    break;
                }
                t += std::max(d, 0.004);
            }
            // The sample keeps its defaults, with hit false. A ray that uses up its 160 steps also
            // ends here.
            if (!hit)
                continue;
            V3 pc = origin + dir * t;
            V3 pl = local(pc);
            // Takes the part written by the normal's probes, so that the part found by the ray
            // survives for the colour lookup.
            Part dummy;
            const double e = 0.01;
            // Central differences of the distance point out of the surface. They are not divided
            // by 2 * e, since only the direction is kept.
            V3 nl = {Body(pose, pl + V3{e, 0, 0}, &dummy) - Body(pose, pl - V3{e, 0, 0}, &dummy),
                     Body(pose, pl + V3{0, e, 0}, &dummy) - Body(pose, pl - V3{0, e, 0}, &dummy),
                     Body(pose, pl + V3{0, 0, e}, &dummy) - Body(pose, pl - V3{0, 0, e}, &dummy)};
            // Back to the camera frame for the light.
            V3 n = {ct * nl.x - st * nl.y, st * nl.x + ct * nl.y, nl.z};
            n = n * (1.0 / std::max(Len(n), 1e-9));
            // Ranges from 0.47 facing away from the light to 1.12 facing it, given that both
            // vectors have unit length.
            double lit = 0.62 + 0.5 * std::max(0.0, Dot(n, light)) - 0.15 * std::max(0.0, -Dot(n, light));
            FigureSample& sm = out[(size_t)j * w + i];
            sm.hit = true;
            for (int c = 0; c < 3; c++)
            {
                // Rounds to a cube level. Shirt red, 204, at 1.12 gives 4.48, so level 4 and 204
                // again; skin red, 255, gives 5.6, rounds to 6 and is clamped to 5.
                int level = (int)std::lround(kColour[part][c] * lit / 51.0);
                sm.rgb[c] = (uint8_t)(std::clamp(level, 0, 5) * 51);
            }
            // Turning about z leaves heights alone, so the camera-frame point serves directly; 16
            // height units make one world unit.
            sm.z = pc.z * 16.0;
        }
    return out;
}
