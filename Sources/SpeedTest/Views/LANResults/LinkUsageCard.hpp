#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "DesignSystem/Card.hpp"
#include "SpeedTest/Results/SpeedTestResult.hpp"

namespace kestrava {

class LinkBar;
class TextLabel;

// How much of the physical link a LAN test used: a bar per direction with the
// mark of the practical TCP maximum, the sentence that judges it and the
// footnote that explains the maximum.
class LinkUsageCard : public Card {
    Q_OBJECT
public:
    explicit LinkUsageCard(const SpeedTestResult& result, QWidget* parent = nullptr);

    // The practical TCP payload share of the wire rate, 0…1 (1 on Wi-Fi).
    static double maximumFraction(const SpeedTestResult& result) noexcept;
    static constexpr const char* footnote =
        "Máximo do TCP = (MTU − 52) ÷ (MTU + 38): cabeçalhos IPv4 (20 B), TCP (20 B) e timestamps (12 B, RFC 7323); "
        "no fio, Ethernet 14 B + FCS 4 B + preâmbulo 8 B + intervalo 12 B (IEEE 802.3).";

    LinkBar* bar(SpeedDirection direction) const;
    // The sentence, the one saying the link's rate is no capacity, the
    // probe's Wi-Fi sentence or the no-link sentence.
    TextLabel* message() const { return message_; }
    // A direction measured faster than a payload can cross the link: its
    // rate is a nominal figure (a virtual card's), not the capacity.
    static bool passesTheLink(const SpeedTestResult& result, std::uint64_t linkBitsPerSecond);
    static std::string overLinkText(std::uint64_t linkBitsPerSecond);

private:
    QWidget* makeBar(const SpeedTestResult& result, SpeedDirection direction, double percent);

    LinkBar* download_ = nullptr;
    LinkBar* upload_ = nullptr;
    TextLabel* message_ = nullptr;
};

}  // namespace kestrava
