#pragma once
#include "ProbeServer/Engine/HostInfo/ProbeHostInfo.hpp"

#include <QString>
#include <QWidget>
#include <cstdint>

class QLabel;

namespace kestrava {

class CopyButton;
class SymbolView;
class TextLabel;

// One IPv4 address of this computer to type into the Kestrava app, with its
// port and a button that copies the address alone.
class AddressRow : public QWidget {
public:
    AddressRow(const ProbeHostInfo::Interface& item, std::uint16_t port, QWidget* parent = nullptr);

    const ProbeHostInfo::Interface& item() const { return item_; }
    // "en0 · 1 Gbps · principal"
    static QString detailLine(const ProbeHostInfo::Interface& item);
    // "192.168.1.20:47474"
    static QString addressText(const ProbeHostInfo::Interface& item, std::uint16_t port);
    static QString accessibleText(const ProbeHostInfo::Interface& item, std::uint16_t port);

    SymbolView* symbol() const { return symbol_; }
    TextLabel* nameLabel() const { return name_; }
    TextLabel* detailLabel() const { return detail_; }
    QLabel* addressLabel() const { return address_; }
    CopyButton* copyButton() const { return copy_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void paintAddress();

    ProbeHostInfo::Interface item_;
    std::uint16_t port_;
    SymbolView* symbol_ = nullptr;
    TextLabel* name_;
    TextLabel* detail_;
    QLabel* address_ = nullptr;
    CopyButton* copy_;
};

}  // namespace kestrava
