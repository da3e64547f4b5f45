#pragma once
// Every board the factory can make: one line per iNES mapper number, in number order.
// To add a board: write its class in its family's file pair (mappers/README.md names the
// file for each number), add its LUMIVEX_BOARD line below, and include the family's header
// here if it is new. The factory, cart_mapper_supported, supported_mapper_numbers() and the
// tests over every board all follow this list.
#include "mappers/cpu_cycle_irq.h"
#include "mappers/mmc1.h"
#include "mappers/mmc3.h"
#include "mappers/scanline_counter_irq.h"
#include "mappers/single_latch.h"

// LUMIVEX_BOARD(mapper number, class). A number served by another number's class names
// that class: 184 gets the line LUMIVEX_BOARD(184, cart_mapper_122).
#define LUMIVEX_BOARD_LIST(LUMIVEX_BOARD) \
    LUMIVEX_BOARD(0, cart_mapper_000)     \
    LUMIVEX_BOARD(1, cart_mapper_001)     \
    LUMIVEX_BOARD(2, cart_mapper_002)     \
    LUMIVEX_BOARD(3, cart_mapper_003)     \
    LUMIVEX_BOARD(4, cart_mapper_004)     \
    LUMIVEX_BOARD(7, cart_mapper_007)     \
    LUMIVEX_BOARD(8, cart_mapper_008)     \
    LUMIVEX_BOARD(11, cart_mapper_011)    \
    LUMIVEX_BOARD(17, cart_mapper_017)    \
    LUMIVEX_BOARD(18, cart_mapper_018)    \
    LUMIVEX_BOARD(33, cart_mapper_033)    \
    LUMIVEX_BOARD(43, cart_mapper_043)    \
    LUMIVEX_BOARD(48, cart_mapper_048)    \
    LUMIVEX_BOARD(64, cart_mapper_064)    \
    LUMIVEX_BOARD(65, cart_mapper_065)    \
    LUMIVEX_BOARD(66, cart_mapper_066)    \
    LUMIVEX_BOARD(67, cart_mapper_067)    \
    LUMIVEX_BOARD(70, cart_mapper_070)    \
    LUMIVEX_BOARD(71, cart_mapper_071)    \
    LUMIVEX_BOARD(72, cart_mapper_072)    \
    LUMIVEX_BOARD(77, cart_mapper_077)    \
    LUMIVEX_BOARD(78, cart_mapper_078)    \
    LUMIVEX_BOARD(89, cart_mapper_089)    \
    LUMIVEX_BOARD(91, cart_mapper_091)    \
    LUMIVEX_BOARD(92, cart_mapper_092)    \
    LUMIVEX_BOARD(94, cart_mapper_094)    \
    LUMIVEX_BOARD(97, cart_mapper_097)    \
    LUMIVEX_BOARD(101, cart_mapper_101)   \
    LUMIVEX_BOARD(105, cart_mapper_105)   \
    LUMIVEX_BOARD(180, cart_mapper_180)   \
    LUMIVEX_BOARD(183, cart_mapper_183)   \
    LUMIVEX_BOARD(185, cart_mapper_185)   \
    LUMIVEX_BOARD(188, cart_mapper_188)
