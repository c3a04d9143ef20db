#pragma once

namespace zuzov
{

/** A left and a right sample side by side, so that one instruction does the same arithmetic for both channels.

    Each lane goes through exactly the operations, in exactly the order, that plain scalar code would apply: the
    results are the scalar results, only computed two at a time (bit for bit, unless the compiler fuses a multiply and
    an add in one form and not in the other). */
using Pair = double __attribute__ ((vector_size (16)));

inline Pair both (double v)
{
    return Pair { v, v };
}

} // namespace zuzov
