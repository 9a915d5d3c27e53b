"""Reflection over managed objects: Type, Object and Enum each own one managed handle."""
from tellurix._siblings import VERSION, _BACKWARD_COMPATIBILITY_THRESHOLD  # noqa: F401
from tellurix._siblings import Enum, Object, Type  # noqa: F401
