// Edge tangent steps per direction code: A(c) is the gradient direction at
// the boundary of codes c and c + 1 turned a quarter clockwise on the screen,
// B(c) its opposite. Seeds and edge walks step along them.
#ifndef OMBRIX_STAGES_SX_TANGENTS_H
#define OMBRIX_STAGES_SX_TANGENTS_H

#include <cstdint>

namespace sx_stages {

struct Step {
    int32_t dx;
    int32_t dy;
};

inline constexpr Step kTangentA[8] = {{1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}};
inline constexpr Step kTangentB[8] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}};

}  // namespace sx_stages

#endif
