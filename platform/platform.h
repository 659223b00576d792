#pragma once
// Public interface of platform (being written).
