#pragma once
#include "DesignSystem/Card.hpp"
#include "SpeedTest/Results/SpeedTestResult.hpp"

#include <string>

namespace kestrava {

class CommonDetails;

// "Detalhes" of an internet test: provider, public address, location and servers,
// then the rows every test shares.
class InternetDetailsCard : public Card {
public:
    explicit InternetDetailsCard(const SpeedTestResult& result,
                                 const std::string& serviceName = std::string(SpeedTestResult::internetServiceName),
                                 QWidget* parent = nullptr);

    CommonDetails* ownRows() const { return own_; }
    CommonDetails* commonRows() const { return common_; }

private:
    CommonDetails* own_;
    CommonDetails* common_;
};

}  // namespace kestrava
