#pragma once
#include <QWidget>
#include <functional>

#include "SpeedTest/Views/Probe/Logic/ProbePackage.hpp"

namespace kestrava {

class ProbeExportMenu;
class TextLabel;

// How to prepare a probe, in three steps, with the export menu beside the
// heading when the owner can save probe packages.
class ProbeSetupPanel : public QWidget {
    Q_OBJECT
public:
    explicit ProbeSetupPanel(std::function<void(ProbePackage)> onExportProbe = {}, QWidget* parent = nullptr);

    static constexpr const char* steps[3] = {
        "Abra o KestravaProbe.exe no PC (SmartScreen: Mais informações → Executar assim mesmo).",
        "Aceite a liberação do firewall que o próprio Probe oferece (porta 47474, TCP e UDP).",
        "Deixe a rede do Windows como Privada (Configurações › Rede e Internet › Tipo de perfil de rede).",
    };
    static constexpr const char* closing =
        "Linux (Raspberry Pi, mini PC): salve o pacote para Linux, copie para o aparelho e rode sudo sh instalar.sh; o "
        "Probe abre sozinho ao ligar. Mac: Kestrava Probe para Mac, na barra de menus. Prefira o aparelho no cabo.";

    ProbeExportMenu* exportMenu() const { return menu_; }
    // "Como preparar um Kestrava Probe", for an owner that names the panel itself.
    TextLabel* title() const { return title_; }

private:
    ProbeExportMenu* menu_ = nullptr;
    TextLabel* title_ = nullptr;
};

}  // namespace kestrava
