#pragma once
#include <optional>
#include <string>

#include "DesignSystem/Card.hpp"
#include "SpeedTest/Results/SpeedTestResult.hpp"

class QBoxLayout;
class QFrame;

namespace kestrava {

class QualityBadge;

// Jitter, loss, order and rate of the constant-rate UDP phases, one column
// per direction (upload on the left).
class UDPQualityCard : public Card {
    Q_OBJECT
public:
    explicit UDPQualityCard(const SpeedTestResult& result, QWidget* parent = nullptr);

    static std::string rateText(const SpeedTestResult::UDPQuality& quality);
    // "— (0 de 0)" when nothing was sent.
    static std::string lossText(const SpeedTestResult::UDPQuality& quality);
    static constexpr const char* notDone =
        "Teste UDP não feito neste teste (desligado nas opções ou sem resposta do Probe na porta 47474/UDP).";
    static constexpr const char* footnote =
        "Jitter pela RFC 3550 (§6.4.1) e perda contados por quem recebe (upload: o Probe; download: este computador). "
        "Referência para voz: perda até 1 % e jitter médio abaixo de 30 ms. Fonte: Cisco, Enterprise QoS Solution "
        "Reference Network Design Guide.";

    QualityBadge* badge() const { return badge_; }
    // The column of a direction (absent when the test was not done).
    QWidget* column(SpeedDirection direction) const { return columns_[static_cast<int>(direction)]; }
    // Key/value rows of a direction's column (0 when it was not measured).
    int rowCount(SpeedDirection direction) const { return rows_[static_cast<int>(direction)]; }
    // Below this card width the directions are shown one under the other.
    static constexpr int stackBelow = 520;
    bool isStacked() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeColumns();
    QWidget* makeColumn(const SpeedTestResult& result, SpeedDirection direction,
                        const std::optional<SpeedTestResult::UDPQuality>& quality);

    QualityBadge* badge_ = nullptr;
    QWidget* columns_[2] = {nullptr, nullptr};
    int rows_[2] = {0, 0};
    QBoxLayout* pairLayout_ = nullptr;
    QFrame* divider_ = nullptr;
};

}  // namespace kestrava
