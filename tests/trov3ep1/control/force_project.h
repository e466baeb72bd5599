// A force-feedback project with every effect set the game plays, for the
// tests that read the headless platform's force log.
#pragma once

namespace {

// Every set once, "dead dance" with three effects.
constexpr char kProject[] =
    "effect \"Recoil\" constant duration=120 magnitude=9000\n"
    "effect \"laser buzz\" sine duration=250 magnitude=5000 period=25\n"
    "effect \"Spin Move\" sawdown duration=400 magnitude=8000 period=200\n"
    "effect \"impact force\" constant duration=200 magnitude=10000\n"
    "effect \"footfall\" square duration=90 magnitude=6000 period=45\n"
    "effect \"jets1\" sine duration=inf magnitude=3500 period=40\n"
    "effect \"Spring\" spring duration=inf magnitude=7000\n"
    "effect \"dead spring\" spring duration=inf magnitude=1500\n"
    "effect \"dead dance\" sine duration=inf magnitude=4000 period=180\n"
    "effect \"dead dance\" triangle duration=inf magnitude=2500 period=310\n"
    "effect \"dead dance\" rumble duration=inf magnitude=2500\n"
    "effect \"water\" damper duration=inf magnitude=6000\n"
    "effect \"impact land\" constant duration=250 magnitude=10000\n"
    "effect \"i_fall\" constant duration=700 magnitude=10000\n";

}  // namespace
