#pragma once
// Public interface of physics (being written).
