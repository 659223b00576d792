#pragma once
// Public interface of world (being written).
