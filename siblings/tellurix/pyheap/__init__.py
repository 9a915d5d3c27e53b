"""Object lifetime: HandleHolder owns one managed handle, and the capsule _C_APIF gives
tellurix.psd the cast result (entry 0), the holder maker (2) and the holder test (3).
CAST_FAILED is what every cast that did not succeed returns."""
from tellurix._siblings import VERSION, _BACKWARD_COMPATIBILITY_THRESHOLD  # noqa: F401
from tellurix._siblings import CAST_FAILED, HandleHolder, _C_APIF  # noqa: F401
