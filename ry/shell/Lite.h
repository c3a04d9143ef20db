#pragma once

#include <functional>
#include <vector>

namespace ry
{

/** How a reduced value vector (the parameters a Lite edition shows) is written into the full engine's vector:
    fixed values for everything, then each link writes one reduced value. */
struct Lite
{
    struct Link
    {
        int pos;                                   // position in the reduced vector
        std::function<void (float, float*)> apply; // writes that value into a full vector
    };

    std::vector<float> base;
    std::vector<Link> links;

    Lite& link (int pos, std::function<void (float, float*)> apply)
    {
        links.push_back ({ pos, std::move (apply) });
        return *this;
    }

    /** The common link: full[index] = value. */
    Lite& link (int pos, int index)
    {
        return link (pos, [index] (float v, float* full) { full[index] = v; });
    }
};

} // namespace ry
