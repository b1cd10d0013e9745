#pragma once
#include <string>
#include <vector>

#include "DesignSystem/Card.hpp"
#include "SpeedTest/Results/ProbeInfo.hpp"

namespace kestrava {

class KeyValueRow;

// The computer on the other side of a probe test, as it described itself.
// Every value is shown as plain text.
class ProbePeerCard : public Card {
    Q_OBJECT
public:
    using Info = speedresult::ProbeInfo;

    explicit ProbePeerCard(const Info& probe, QWidget* parent = nullptr);

    // "1 Gbps · cabo", "Wi-Fi (taxa do rádio)", "10 Gbps · nem cabo nem Wi-Fi", or
    // "não informado".
    static std::string linkText(const Info::NetworkInterface& interface);
    // The key and value of each row, in order.
    struct Row {
        std::string key;
        std::string value;
        bool monospaced = false;
        friend bool operator==(const Row&, const Row&) = default;
    };
    static std::vector<Row> rows(const Info& probe);
    // Whether the facing interface's group (after a divider) is shown.
    static bool hasInterfaceGroup(const Info& probe) { return probe.facingInterface().has_value(); }

    const std::vector<KeyValueRow*>& rowViews() const { return rowViews_; }

private:
    std::vector<KeyValueRow*> rowViews_;
};

}  // namespace kestrava
