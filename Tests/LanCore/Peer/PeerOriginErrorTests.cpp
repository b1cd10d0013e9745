#include <gtest/gtest.h>

#include <stdexcept>

#include "LanCore/Peer/PeerOriginError.hpp"

namespace kestrava {
namespace {

TEST(PeerOriginError, CarriesItsMessageAsItsDescription) {
    PeerOriginError error("Não foi possível conectar ao Probe de destino 10.0.0.2:47474: recusada.");
    EXPECT_STREQ(error.what(), "Não foi possível conectar ao Probe de destino 10.0.0.2:47474: recusada.");
    error.message = "outra";
    EXPECT_EQ(error.localizedDescription(), "outra");
    EXPECT_EQ(error, PeerOriginError("outra"));
    try {
        throw PeerOriginError("lançada");
    } catch (const std::exception& caught) {
        EXPECT_STREQ(caught.what(), "lançada");
    }
}

}  // namespace
}  // namespace kestrava
