#pragma once

namespace zuzov
{

/** A left and a right sample side by side, so that one instruction does the same arithmetic for both channels.

    Each lane goes through exactly the operations, in exactly the order, that plain scalar code would apply: the
    results are the scalar results, only computed two at a time (bit for bit, unless the compiler fuses a multiply and
    an add in one form and not in the other). */
using Pair = double __attribute__ ((vector_size (16)));

/** Four lanes: two Pairs side by side, which the AVX2 build runs in one instruction where two Pairs take two. */
using Quad = double __attribute__ ((vector_size (32)));

inline Pair both (double v)
{
    return Pair { v, v };
}

} // namespace zuzov
