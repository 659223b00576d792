#pragma once
// Public interface of app (being written).
