#pragma once
#include <optional>
#include <string>

namespace kestrava {

// One rounding for each percentage the speed screens show, wherever it stands
// (tile, footnote, card, paragraph), so that one figure never reads as two
// ("3,8%" on a bar and "4%" in the sentence under it).
struct FigureText {
    FigureText() = delete;

    // Share of the link: as precise as the TCP maximum it is read against.
    static constexpr int linkShareDecimals = 1;
    // Echo or ping loss.
    static constexpr int lossDecimals = 1;
    // UDP test loss: a few packets in tens of thousands still show.
    static constexpr int udpLossDecimals = 2;
    // TCP retransmissions: the cable's bound is 0,1 %, so thousandths count.
    static constexpr int retransmitDecimals = 3;

    // A payload above the link's rate cannot have crossed it: past this share
    // the link's rate is no capacity (a virtual card's nominal figure), as
    // the record's own link use rules.
    static constexpr double credibleLinkShare = 105;

    static std::string linkShare(double percent);
    static std::string loss(std::optional<double> percent);
    static std::string udpLoss(std::optional<double> percent);
    static std::string retransmit(std::optional<double> percent);
};

}  // namespace kestrava
