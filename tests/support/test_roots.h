// A game data root and a home of a test's own, with the data roots pointed at them: files a test
// writes under root are the game's data, what the game saves lands under home.
#pragma once

#include <gtest/gtest.h>

#include <string>

class TestRoots : public ::testing::Test {
  protected:
    std::string root, home;
    void SetUp() override;
    // Both folders go, read-only ones included.
    void TearDown() override;
    // bytes to root/name, with the folders along it.
    void write(const std::string &name, const std::string &bytes);
};
