#include "LanCore/Formatting/SentenceText.hpp"

#include <gtest/gtest.h>

namespace kestrava {
namespace {

// After ": " or "; " a small first word goes to lower case; names, acronyms
// and a text with no joint stay as they are.
TEST(SentenceText, AJoinedReasonContinuesTheSentence) {
    const struct {
        const char* text;
        const char* continued;
    } cases[] = {
        {"Upload não medido: O servidor caiu", "Upload não medido: o servidor caiu"},
        {"Ocupado: Tente de novo", "Ocupado: tente de novo"},
        {"Ocupado: Já há um teste; Há outro", "Ocupado: já há um teste; há outro"},
        {"Recusado: Campo streams negativo.", "Recusado: campo streams negativo."},
        {"Recusado: Este computador", "Recusado: este computador"},
        {"Falhou: Kestrava Probe fechado", "Falhou: Kestrava Probe fechado"},
        {"Falhou: UDP bloqueado", "Falhou: UDP bloqueado"},
        {"Falhou: Bombardeio em andamento", "Falhou: Bombardeio em andamento"},
        {"Falhou: Tentei", "Falhou: Tentei"},  // whole words only
        {"O servidor caiu", "O servidor caiu"},
        {"Termina em: O", "Termina em: o"},
        {"Termina em: ", "Termina em: "},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(SentenceText::continued(c.text), c.continued) << c.text;
}

}  // namespace
}  // namespace kestrava
