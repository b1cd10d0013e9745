#include "SpeedTest/Views/Probe/Logic/ProbePackage.hpp"

namespace kestrava {

namespace {

struct Texts {
    const char* title;
    const char* systemImage;
    const char* summary;
    const char* setupHint;
    const char* menuTitle;
};

// The Mac edition's texts speak of another machine running the macOS probe.
constexpr std::array<Texts, 4> texts{{
    {"Windows", "pc", "KestravaProbe.exe, na bandeja do Windows 10 e 11. Se atualiza sozinho a partir da 1.2.0.",
     "Copie para o PC e abra; aceite a liberação do firewall que ele oferece.", "Para Windows (KestravaProbe.exe)…"},
    {"Linux e Raspberry Pi", "cpu",
     "ARM de 64 e 32 bits (Raspberry Pi, NanoPi) e PCs x86_64, como serviço. Se atualiza sozinho.",
     "No aparelho: tar xzf KestravaProbe-Linux.tar.gz, cd KestravaProbe-Linux e sudo sh instalar.sh.",
     "Para Linux e Raspberry Pi (ARM e x86)…"},
    {"Mac", "laptopcomputer", "Kestrava Probe na barra de menus de outro Mac (macOS 26 ou mais novo).",
     "Descompacte, mova para Aplicativos e abra (na 1ª vez: Abrir Mesmo Assim).", "Para Mac (barra de menus)…"},
    {"Android", "iphone.gen3", "Celular com Android 11 ou mais novo; com adaptador USB-C de rede, mede o cabo.",
     "Mande o APK para o celular (cabo, Google Drive ou WhatsApp) e toque nele para instalar.", "Para Android (APK)…"},
}};

}  // namespace

std::string ProbePackage::title() const { return texts.at(value_).title; }
std::string ProbePackage::systemImage() const { return texts.at(value_).systemImage; }
std::string ProbePackage::summary() const { return texts.at(value_).summary; }
std::string ProbePackage::setupHint() const { return texts.at(value_).setupHint; }
std::string ProbePackage::menuTitle() const { return texts.at(value_).menuTitle; }

}  // namespace kestrava
