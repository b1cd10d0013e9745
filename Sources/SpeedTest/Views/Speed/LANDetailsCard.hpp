#pragma once
#include "DesignSystem/Card.hpp"
#include "SpeedTest/Results/SpeedTestResult.hpp"

#include <string>

namespace kestrava {

class CommonDetails;

// "Detalhes" of a LAN test: which server answered and where, and the MTU,
// then the rows every test shares.
class LANDetailsCard : public Card {
public:
    explicit LANDetailsCard(const SpeedTestResult& result, QWidget* parent = nullptr);

    CommonDetails* ownRows() const { return own_; }
    CommonDetails* commonRows() const { return common_; }

private:
    CommonDetails* own_;
    CommonDetails* common_;
};

}  // namespace kestrava
