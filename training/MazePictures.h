#pragma once
// The pictures of the Maze game, painted in code: 17 ball pictures (36 x 33, transparent around the
// ball), the goal (40 x 40) and five checkpoint donuts (19 x 19, the blink frames; 0 is the still one).
//
// Ball picture numbers: facing f and f + 1 are the two animation pictures of a heading, with the facings
// 1 up, 3 down, 5 left, 7 right, 9 down-left, 11 up-left, 13 up-right, 15 down-right; picture 0 is the
// ball with its mouth shut. The goal is coloured all over and holds no pure white or black pixel: the
// game tells walls (black), floor (white) and goal (anything else) apart by colour.
#include <QImage>
#include <QSize>

#include <vector>

struct MazePictures {
    static constexpr QSize kBallSize{36, 33};
    static constexpr QSize kGoalSize{40, 40};
    static constexpr QSize kCheckpointSize{19, 19};
    static constexpr int kBallCount = 17;
    static constexpr int kCheckpointFrames = 5;

    std::vector<QImage> balls;
    std::vector<QImage> goal;
    std::vector<QImage> checkpoints;

    // The program's pictures (painted once).
    static const MazePictures& Painted();
};
